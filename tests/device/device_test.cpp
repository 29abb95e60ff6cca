// qorm run against a framebuffer driver scripted in this file: umockdev's
// preload library hands the program's ioctls on /dev/fb0 to the handler
// below, which keeps the mode it was given and answers the reads after it.

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <umockdev.h>

#include "requested_fields.h"

namespace {

enum class Streams {
	kPiped,           // stdout and stderr captured, stdin /dev/null
	kStdoutFull,      // stdout on /dev/full
	kStdoutNoReader,  // stdout a pipe whose reader has gone
	kStdinClosed,
	kStdoutClosed,
	kStderrClosed,
	kAllClosed,
};

struct Case {
	const char *name;
	const char *expected;  // file under expected/ with stdout, stderr, status
	int requests;          // how far into GET, PUT, GET the run must go
	// The driver's answers: an errno for a refused request, and what it
	// makes of a mode it accepts.
	int get_errno = 0, put_errno = 0, get2_errno = 0;
	void (*settle)(fb_var_screeninfo &) = nullptr;
	bool scribble = false;  // writes other values into the write's argument
	bool no_node = false;
	Streams streams = Streams::kPiped;
	std::vector<const char *> args = {};
};

const unsigned long kSequence[] = {
	FBIOGET_VSCREENINFO, FBIOPUT_VSCREENINFO, FBIOGET_VSCREENINFO,
};

// The mode in force before the run: a panned 640x480 console at 8 bits per
// pixel, with a test and a deferred flag in activate and every other field
// a distinct value, so that a field lost or moved on the way shows.
fb_var_screeninfo console_mode()
{
	fb_var_screeninfo v;
	uint32_t w[requested::kWords];
	for (size_t i = 0; i < requested::kWords; i++)
		w[i] = 0x5a000000u + static_cast<uint32_t>(i);
	memcpy(&v, w, sizeof v);
	v.xres = 640;
	v.yres = 480;
	v.xres_virtual = 640;
	v.yres_virtual = 1440;
	v.xoffset = 0;
	v.yoffset = 480;
	v.bits_per_pixel = 8;
	v.activate = FB_ACTIVATE_TEST | FB_ACTIVATE_NXTOPEN | FB_ACTIVATE_VBL;
	return v;
}

void settle_16bpp(fb_var_screeninfo &v)
{
	v.bits_per_pixel = 16;
	v.red = { 11, 5, 0 };
	v.green = { 5, 6, 0 };
	v.blue = { 0, 5, 0 };
	v.transp = { 0, 0, 0 };
}

void settle_24bpp(fb_var_screeninfo &v)
{
	v.bits_per_pixel = 24;
	v.transp = { 0, 0, 0 };
}

void settle_800x600(fb_var_screeninfo &v)
{
	v.xres = v.xres_virtual = 800;
	v.yres = v.yres_virtual = 600;
}

void settle_rounded(fb_var_screeninfo &v)
{
	v.pixclock = 15360;
	v.left_margin = 152;
	v.right_margin = 32;
	v.upper_margin = 30;
	v.lower_margin = 2;
	v.hsync_len = 128;
	v.vsync_len = 5;
}

struct Driver {
	const Case *c;
	fb_var_screeninfo mode;
	fb_var_screeninfo received;
	std::vector<unsigned long> requests;
};

gboolean on_ioctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer p)
{
	Driver *d = static_cast<Driver *>(p);
	const Case &c = *d->c;
	unsigned long req = umockdev_ioctl_client_get_request(client);
	GError *error = nullptr;
	int fail = 0;

	d->requests.push_back(req);
	// The framebuffer requests carry no size: the argument is a pointer to
	// the record, resolved here with the record's own size.
	UMockdevIoctlData *rec = umockdev_ioctl_data_resolve(
	    umockdev_ioctl_client_get_arg(client), 0, sizeof(fb_var_screeninfo), &error);
	if (!rec) {
		ADD_FAILURE() << "cannot resolve the ioctl argument: " << error->message;
		g_error_free(error);
		umockdev_ioctl_client_complete(client, -1, EFAULT);
		return TRUE;
	}
	if (req == FBIOGET_VSCREENINFO) {
		size_t gets = 0;
		for (unsigned long r : d->requests)
			gets += r == FBIOGET_VSCREENINFO;
		fail = gets == 1 ? c.get_errno : c.get2_errno;
		if (!fail)
			umockdev_ioctl_data_update(rec, 0,
			    reinterpret_cast<guint8 *>(&d->mode), sizeof d->mode);
	} else if (req == FBIOPUT_VSCREENINFO) {
		memcpy(&d->received, rec->data, sizeof d->received);
		fail = c.put_errno;
		if (!fail) {
			d->mode = d->received;
			if (c.settle)
				c.settle(d->mode);
			// The kernel copies its adjusted record back into the
			// argument; this driver puts something else there.
			fb_var_screeninfo junk;
			memset(&junk, 0x11, sizeof junk);
			umockdev_ioctl_data_update(rec, 0,
			    reinterpret_cast<guint8 *>(c.scribble ? &junk : &d->mode),
			    sizeof junk);
		}
	} else {
		fail = ENOTTY;
	}
	umockdev_ioctl_client_complete(client, fail ? -1 : 0, fail);
	g_object_unref(rec);
	return TRUE;
}

// Run under the preload, a static qorm would ignore it and open the real
// /dev/fb0 of whoever runs the tests.
bool has_interpreter(const char *path)
{
	std::ifstream f(path, std::ios::binary);
	Elf64_Ehdr eh;
	if (!f.read(reinterpret_cast<char *>(&eh), sizeof eh))
		return false;
	for (int i = 0; i < eh.e_phnum; i++) {
		Elf64_Phdr ph;
		f.seekg(static_cast<std::streamoff>(eh.e_phoff + static_cast<Elf64_Off>(i) * eh.e_phentsize));
		if (!f.read(reinterpret_cast<char *>(&ph), sizeof ph))
			return false;
		if (ph.p_type == PT_INTERP)
			return true;
	}
	return false;
}

std::string read_all(int fd)
{
	std::string s;
	char buf[4096];
	ssize_t n;
	while ((n = read(fd, buf, sizeof buf)) > 0)
		s.append(buf, static_cast<size_t>(n));
	return s;
}

std::string read_file(const std::string &path)
{
	std::ifstream f(path, std::ios::binary);
	std::ostringstream s;
	s << f.rdbuf();
	return s.str();
}

struct Result {
	std::string out, err;
	int status = -1;
};

// Starts qorm in the testbed with its standard streams set up as the case
// says, and answers its ioctls until it has exited.
Result run(const Case &c, const char *root)
{
	int out[2], err[2], gone[2];
	int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
	int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
	Result r;

	if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) || pipe2(gone, O_CLOEXEC) ||
	    devnull < 0 || full < 0) {
		ADD_FAILURE() << "cannot set up the streams: " << strerror(errno);
		return r;
	}
	close(gone[0]);

	std::string preload = std::string("LD_PRELOAD=") + UMOCKDEV_PRELOAD;
	std::string dir = std::string("UMOCKDEV_DIR=") + root;
	char *envp[] = { preload.data(), dir.data(), nullptr };
	std::vector<char *> argv = { const_cast<char *>(QORM_BINARY) };
	for (const char *a : c.args)
		argv.push_back(const_cast<char *>(a));
	argv.push_back(nullptr);

	pid_t pid = fork();
	if (pid == 0) {
		// An ignored SIGPIPE would be inherited across exec and hide
		// a death by it.
		signal(SIGPIPE, SIG_DFL);
		dup2(devnull, 0);
		dup2(c.streams == Streams::kStdoutFull ? full
		    : c.streams == Streams::kStdoutNoReader ? gone[1] : out[1], 1);
		dup2(err[1], 2);
		if (c.streams == Streams::kStdinClosed || c.streams == Streams::kAllClosed)
			close(0);
		if (c.streams == Streams::kStdoutClosed || c.streams == Streams::kAllClosed)
			close(1);
		if (c.streams == Streams::kStderrClosed || c.streams == Streams::kAllClosed)
			close(2);
		execve(QORM_BINARY, argv.data(), envp);
		_exit(127);
	}
	close(out[1]);
	close(err[1]);
	close(gone[1]);
	close(devnull);
	close(full);
	if (pid < 0) {
		ADD_FAILURE() << "fork: " << strerror(errno);
		return r;
	}

	int status = 0;
	bool done = false;
	g_child_watch_add(pid, [](GPid, gint st, gpointer p) {
		auto *s = static_cast<std::pair<int *, bool *> *>(p);
		*s->first = st;
		*s->second = true;
	}, new std::pair<int *, bool *>(&status, &done));
	while (!done)
		g_main_context_iteration(nullptr, TRUE);

	r.out = read_all(out[0]);
	r.err = read_all(err[0]);
	close(out[0]);
	close(err[0]);
	if (WIFEXITED(status))
		r.status = WEXITSTATUS(status);
	else
		r.status = 128 + WTERMSIG(status);
	return r;
}

// Names the case rather than dumping its bytes in CTest's listing.
void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

class Device : public testing::TestWithParam<Case> {};

TEST_P(Device, Run)
{
	const Case &c = GetParam();

	if (!has_interpreter(QORM_BINARY))
		GTEST_SKIP() << QORM_BINARY << " is statically linked: it would "
		    "ignore the emulation and open this machine's own /dev/fb0";
	if (c.no_node && access("/dev/fb0", F_OK) == 0)
		GTEST_SKIP() << "this machine has a /dev/fb0 of its own, which "
		    "a run without an emulated node would open";

	UMockdevTestbed *bed = umockdev_testbed_new();
	ASSERT_TRUE(bed);
	Driver d{ &c, console_mode(), {}, {} };
	UMockdevIoctlBase *handler = nullptr;
	int dev = -1;

	if (!c.no_node) {
		GError *error = nullptr;
		ASSERT_TRUE(umockdev_testbed_add_from_string(bed,
		    "P: /devices/platform/vfb.0/graphics/fb0\n"
		    "N: fb0\n"
		    "E: DEVNAME=/dev/fb0\n"
		    "E: SUBSYSTEM=graphics\n"
		    "A: dev=29:0\n", &error)) << error->message;
		handler = static_cast<UMockdevIoctlBase *>(
		    g_object_new(UMOCKDEV_TYPE_IOCTL_BASE, nullptr));
		g_signal_connect(handler, "handle-ioctl", G_CALLBACK(on_ioctl), &d);
		ASSERT_TRUE(umockdev_testbed_attach_ioctl(bed, "/dev/fb0", handler, &error))
		    << error->message;
		dev = umockdev_testbed_get_dev_fd(bed, "/dev/fb0");
		ASSERT_GE(dev, 0) << "the emulated node has no other side to read";
	}

	gchar *root = umockdev_testbed_get_root_dir(bed);
	Result r = run(c, root);
	g_free(root);

	std::string actual = "[stdout]\n" + r.out + "[stderr]\n" + r.err +
	    "[status]\n" + std::to_string(r.status) + "\n";
	EXPECT_EQ(actual, read_file(std::string(EXPECTED_DIR "/") + c.expected));

	ASSERT_LE(c.requests, 3);
	std::vector<unsigned long> want(kSequence, kSequence + c.requests);
	EXPECT_EQ(d.requests, want) << "requests the driver received";

	if (c.requests >= 2)
		EXPECT_REQUEST_OF(d.received, console_mode());

	// Whatever the program writes with the device on a standard stream's
	// number reaches the emulated node, whose other side is read here.
	if (dev >= 0) {
		fcntl(dev, F_SETFL, fcntl(dev, F_GETFL) | O_NONBLOCK);
		char buf[256];
		ssize_t n = read(dev, buf, sizeof buf);
		EXPECT_LE(n, 0) << "written into the device: "
		    << std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
	}

	if (handler)
		g_object_unref(handler);
	g_object_unref(bed);
}

const char *const kArgs[] = { "-h", "--help", "800x600", "" };

const Case kCases[] = {
	{ "grants", "granted", 3 },
	{ "settles_on_16bpp", "settled_16bpp", 3, 0, 0, 0, settle_16bpp },
	{ "settles_on_24bpp", "settled_24bpp", 3, 0, 0, 0, settle_24bpp },
	{ "settles_on_800x600", "settled_800x600", 3, 0, 0, 0, settle_800x600 },
	{ "rounds_the_timings", "rounded", 3, 0, 0, 0, settle_rounded },
	{ "write_refused_einval", "put_einval", 2, 0, EINVAL },
	{ "write_refused_enomem", "put_enomem", 2, 0, ENOMEM },
	{ "first_read_fails", "get_enotty", 1, ENOTTY },
	{ "second_read_fails", "get2_eio", 3, 0, 0, EIO },
	{ "writes_back_into_the_argument", "granted", 3, 0, 0, 0, nullptr, true },
	{ "arguments_change_nothing", "granted", 3, 0, 0, 0, nullptr, false, false,
	    Streams::kPiped, { kArgs, kArgs + 4 } },
	{ "no_device_node", "no_node", 0, 0, 0, 0, nullptr, false, true },
	{ "stdout_full_granted", "quiet_0", 3, 0, 0, 0, nullptr, false, false,
	    Streams::kStdoutFull },
	{ "stdout_full_settled", "quiet_2", 3, 0, 0, 0, settle_16bpp, false, false,
	    Streams::kStdoutFull },
	{ "stdout_no_reader_granted", "quiet_0", 3, 0, 0, 0, nullptr, false, false,
	    Streams::kStdoutNoReader },
	{ "stdout_no_reader_settled", "quiet_2", 3, 0, 0, 0, settle_16bpp, false, false,
	    Streams::kStdoutNoReader },
	{ "stdin_closed", "granted", 3, 0, 0, 0, nullptr, false, false,
	    Streams::kStdinClosed },
	{ "stdout_closed", "quiet_0", 3, 0, 0, 0, nullptr, false, false,
	    Streams::kStdoutClosed },
	{ "stderr_closed_write_refused", "quiet_1", 2, 0, EINVAL, 0, nullptr,
	    false, false, Streams::kStderrClosed },
	{ "all_closed_settled", "quiet_2", 3, 0, 0, 0, settle_16bpp, false, false,
	    Streams::kAllClosed },
	{ "all_closed_first_read_fails", "quiet_1", 1, ENOTTY, 0, 0, nullptr,
	    false, false, Streams::kAllClosed },
};

INSTANTIATE_TEST_SUITE_P(Cases, Device, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
