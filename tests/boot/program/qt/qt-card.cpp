// Shows the picture named on the command line 1:1 at the top-left of a
// full-screen window, as a kiosk's Qt program on the linuxfb platform
// does, and keeps it there.  Once the picture is on the screen it tells
// systemd it is ready (a unit of Type=notify), so that what is ordered
// after it, or waits for its start, finds the picture drawn.  Where Qt
// cannot paint on the screen's format, it says so and exits 1 rather than
// show nothing.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// systemd's readiness message on $NOTIFY_SOCKET; nothing without one, as
// under OpenRC.
void notify_ready()
{
	const char *path = std::getenv("NOTIFY_SOCKET");
	sockaddr_un addr{};
	if (!path || (path[0] != '/' && path[0] != '@') || std::strlen(path) >= sizeof addr.sun_path)
		return;
	addr.sun_family = AF_UNIX;
	std::memcpy(addr.sun_path, path, std::strlen(path));
	if (addr.sun_path[0] == '@')
		addr.sun_path[0] = '\0';
	const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return;
	const char ready[] = "READY=1";
	sendto(fd, ready, sizeof ready - 1, 0, reinterpret_cast<const sockaddr *>(&addr),
		static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::strlen(path)));
	close(fd);
}

class Card : public QRasterWindow {
public:
	explicit Card(QImage image) : image_(std::move(image)) {}

protected:
	void paintEvent(QPaintEvent *) override
	{
		QPainter painter(this);
		if (!painter.isActive()) {
			std::fprintf(stderr, "qt-card: Qt cannot paint on this screen\n");
			QCoreApplication::exit(1);
			return;
		}
		painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
		painter.drawImage(0, 0, image_);
		// The window reaches the screen once this returns.
		if (!ready_) {
			ready_ = true;
			QTimer::singleShot(0, notify_ready);
		}
	}

private:
	QImage image_;
	bool ready_ = false;
};

} // namespace

int main(int argc, char **argv)
{
	QGuiApplication app(argc, argv);
	if (argc != 2) {
		std::fprintf(stderr, "usage: qt-card PICTURE\n");
		return 2;
	}
	QImage image(QString::fromLocal8Bit(argv[1]));
	if (image.isNull()) {
		std::fprintf(stderr, "qt-card: cannot read %s\n", argv[1]);
		return 1;
	}
	Card card(image);
	card.showFullScreen();
	const QSize screen = card.screen()->size();
	std::printf("qt-card: %s, screen %dx%d, depth %d\n", qPrintable(app.platformName()),
		screen.width(), screen.height(), card.screen()->depth());
	std::fflush(stdout);
	return app.exec();
}
