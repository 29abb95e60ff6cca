// Shows the picture named on the command line 1:1 at the top-left of a
// full-screen window, as a kiosk's Qt program on the linuxfb platform
// does, and keeps it there.  Where Qt cannot paint on the screen's format,
// it says so and exits 1 rather than show nothing.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

namespace {

class Card : public QRasterWindow {
public:
	explicit Card(QImage image) : image_(std::move(image)) {}

protected:
	void paintEvent(QPaintEvent *) override
	{
		QPainter painter(this);
		if (!painter.isActive()) {
			// At once: Qt's teardown of the platform may idle for a
			// second or more, and a unit that still looks up then
			// looks like one that has drawn.
			std::fprintf(stderr, "qt-card: Qt cannot paint on this screen\n");
			std::fflush(stderr);
			std::_Exit(1);
		}
		painter.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
		painter.drawImage(0, 0, image_);
	}

private:
	QImage image_;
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
