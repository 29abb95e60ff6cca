// qorm run against scripted framebuffer drivers (emulated_fb.h): each case
// says how the driver answers and how qorm's standard streams are set up,
// and checks qorm's exact output and status, the requests it made, the
// record it wrote and that nothing it printed reached the device.

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulated_fb.h"
#include "requested_fields.h"

namespace {

enum class Streams {
	kPiped,           // stdout and stderr captured, stdin /dev/null
	kStdoutFull,      // stdout on /dev/full
	kStdoutNoReader,  // stdout a pipe whose reader has gone
	kStderrNoReader,  // stderr a pipe whose reader has gone
	kStdinClosed,
	kStdoutClosed,
	kStderrClosed,
	kAllClosed,
};

struct Case {
	const char *name;
	const char *expected;  // file under expected/ with stdout, stderr, status
	int requests;          // how far into GET, PUT, GET the run must go
	DriverScript driver = {};
	bool no_node = false;
	Streams streams = Streams::kPiped;
	std::vector<const char *> args = {};
};

const unsigned long kSequence[] = {
	FBIOGET_VSCREENINFO, FBIOPUT_VSCREENINFO, FBIOGET_VSCREENINFO,
};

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
Result run(const Case &c, EmulatedFb *fb)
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

	std::vector<std::string> env = preload_environment(fb);
	std::vector<char *> envp;
	for (std::string &var : env)
		envp.push_back(var.data());
	envp.push_back(nullptr);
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
		dup2(c.streams == Streams::kStderrNoReader ? gone[1] : err[1], 2);
		if (c.streams == Streams::kStdinClosed || c.streams == Streams::kAllClosed)
			close(0);
		if (c.streams == Streams::kStdoutClosed || c.streams == Streams::kAllClosed)
			close(1);
		if (c.streams == Streams::kStderrClosed || c.streams == Streams::kAllClosed)
			close(2);
		execve(QORM_BINARY, argv.data(), envp.data());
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

	int status = wait_answering(pid);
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

	Driver d(c.driver);
	EmulatedFb fb;
	std::string error;
	ASSERT_TRUE(emulated_fb_start(&fb, &d, !c.no_node, &error)) << error;
	Result r = run(c, &fb);
	EXPECT_EQ(d.fault, "");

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
	if (fb.dev >= 0) {
		fcntl(fb.dev, F_SETFL, fcntl(fb.dev, F_GETFL) | O_NONBLOCK);
		char buf[256];
		ssize_t n = read(fb.dev, buf, sizeof buf);
		EXPECT_LE(n, 0) << "written into the device: "
		    << std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
	}

	emulated_fb_stop(&fb);
}

const char *const kArgs[] = { "-h", "--help", "800x600", "" };

const Case kCases[] = {
	{ .name = "grants", .expected = "granted", .requests = 3 },
	{ .name = "settles_on_16bpp", .expected = "settled_16bpp", .requests = 3,
	    .driver = { .settle = settle_16bpp } },
	{ .name = "settles_on_24bpp", .expected = "settled_24bpp", .requests = 3,
	    .driver = { .settle = settle_24bpp } },
	{ .name = "settles_on_800x600", .expected = "settled_800x600", .requests = 3,
	    .driver = { .settle = settle_800x600 } },
	{ .name = "rounds_the_timings", .expected = "rounded", .requests = 3,
	    .driver = { .settle = settle_rounded } },
	{ .name = "write_refused_einval", .expected = "put_einval", .requests = 2,
	    .driver = { .put_errno = EINVAL } },
	{ .name = "write_refused_enomem", .expected = "put_enomem", .requests = 2,
	    .driver = { .put_errno = ENOMEM } },
	{ .name = "first_read_fails", .expected = "get_enotty", .requests = 1,
	    .driver = { .get_errno = ENOTTY } },
	{ .name = "second_read_fails", .expected = "get2_eio", .requests = 3,
	    .driver = { .get2_errno = EIO } },
	{ .name = "writes_back_into_the_argument", .expected = "granted", .requests = 3,
	    .driver = { .scribble = true } },
	{ .name = "arguments_change_nothing", .expected = "granted", .requests = 3,
	    .args = { kArgs, kArgs + 4 } },
	{ .name = "no_device_node", .expected = "no_node", .requests = 0, .no_node = true },
	{ .name = "stdout_full_granted", .expected = "quiet_0", .requests = 3,
	    .streams = Streams::kStdoutFull },
	{ .name = "stdout_full_settled", .expected = "quiet_2", .requests = 3,
	    .driver = { .settle = settle_16bpp }, .streams = Streams::kStdoutFull },
	{ .name = "stdout_no_reader_granted", .expected = "quiet_0", .requests = 3,
	    .streams = Streams::kStdoutNoReader },
	{ .name = "stdout_no_reader_settled", .expected = "quiet_2", .requests = 3,
	    .driver = { .settle = settle_16bpp }, .streams = Streams::kStdoutNoReader },
	{ .name = "stderr_no_reader_no_device", .expected = "quiet_1", .requests = 0,
	    .no_node = true, .streams = Streams::kStderrNoReader },
	{ .name = "stderr_no_reader_write_refused", .expected = "quiet_1", .requests = 2,
	    .driver = { .put_errno = EINVAL }, .streams = Streams::kStderrNoReader },
	{ .name = "stdin_closed", .expected = "granted", .requests = 3,
	    .streams = Streams::kStdinClosed },
	{ .name = "stdout_closed", .expected = "quiet_0", .requests = 3,
	    .streams = Streams::kStdoutClosed },
	{ .name = "stderr_closed_write_refused", .expected = "quiet_1", .requests = 2,
	    .driver = { .put_errno = EINVAL }, .streams = Streams::kStderrClosed },
	{ .name = "all_closed_settled", .expected = "quiet_2", .requests = 3,
	    .driver = { .settle = settle_16bpp }, .streams = Streams::kAllClosed },
	{ .name = "all_closed_first_read_fails", .expected = "quiet_1", .requests = 1,
	    .driver = { .get_errno = ENOTTY }, .streams = Streams::kAllClosed },
};

INSTANTIATE_TEST_SUITE_P(Cases, Device, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
