// qorm run against scripted framebuffer drivers (emulated_fb.h): each case
// says how the driver answers and how qorm's standard streams are set up,
// and checks qorm's exact output and status, the requests it made, the
// record it wrote and that nothing it printed reached the device.

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check.h"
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

// The user and group a case run as a user drops to: nobody and nogroup.
constexpr uid_t kNobody = 65534;

// Starts a program in the testbed with its standard streams set up as the
// case says, as root or as a user, and answers its ioctls until it has
// exited.
Result run(const char *program, Streams streams, const std::vector<const char *> &args,
    std::vector<std::string> env, bool as_user = false)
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

	std::vector<char *> envp;
	for (std::string &var : env)
		envp.push_back(var.data());
	envp.push_back(nullptr);
	std::vector<char *> argv = { const_cast<char *>(program) };
	for (const char *a : args)
		argv.push_back(const_cast<char *>(a));
	argv.push_back(nullptr);

	pid_t pid = fork();
	if (pid == 0) {
		// An ignored SIGPIPE would be inherited across exec and hide
		// a death by it.
		signal(SIGPIPE, SIG_DFL);
		if (as_user && (setgroups(0, nullptr) || setgid(kNobody) || setuid(kNobody)))
			_exit(126);
		dup2(devnull, 0);
		dup2(streams == Streams::kStdoutFull ? full
		    : streams == Streams::kStdoutNoReader ? gone[1] : out[1], 1);
		dup2(streams == Streams::kStderrNoReader ? gone[1] : err[1], 2);
		if (streams == Streams::kStdinClosed || streams == Streams::kAllClosed)
			close(0);
		if (streams == Streams::kStdoutClosed || streams == Streams::kAllClosed)
			close(1);
		if (streams == Streams::kStderrClosed || streams == Streams::kAllClosed)
			close(2);
		execve(program, argv.data(), envp.data());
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

// Whatever the program writes with the device on a standard stream's
// number reaches the emulated node, whose other side is read here.
void expect_nothing_written(const EmulatedFb &fb)
{
	if (fb.dev < 0)
		return;
	fcntl(fb.dev, F_SETFL, fcntl(fb.dev, F_GETFL) | O_NONBLOCK);
	char buf[256];
	ssize_t n = read(fb.dev, buf, sizeof buf);
	EXPECT_LE(n, 0) << "written into the device: "
	    << std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// Names the case rather than dumping its bytes in CTest's listing.
void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

// Why a program cannot run against the emulation here, or "": a static
// one ignores the preload, and a case without a node would open this
// machine's own.
std::string cannot_emulate(const char *binary, bool no_node)
{
	if (!has_interpreter(binary))
		return std::string(binary) + " is statically linked: it would "
		    "ignore the emulation and open this machine's own devices";
	if (no_node && access("/dev/fb0", F_OK) == 0)
		return "this machine has a /dev/fb0 of its own, which "
		    "a run without an emulated node would open";
	return "";
}

class Device : public testing::TestWithParam<Case> {};

TEST_P(Device, Run)
{
	const Case &c = GetParam();

	if (std::string why = cannot_emulate(QORM_BINARY, c.no_node); !why.empty())
		GTEST_SKIP() << why;

	Driver d(c.driver);
	EmulatedFb fb;
	std::string error;
	ASSERT_TRUE(emulated_fb_start(&fb, &d, !c.no_node, &error)) << error;
	Result r = run(QORM_BINARY, c.streams, c.args, preload_environment(&fb));
	EXPECT_EQ(d.fault, "");

	std::string actual = "[stdout]\n" + r.out + "[stderr]\n" + r.err +
	    "[status]\n" + std::to_string(r.status) + "\n";
	EXPECT_EQ(actual, read_file(std::string(EXPECTED_DIR "/") + c.expected));

	ASSERT_LE(c.requests, 3);
	std::vector<unsigned long> want(kSequence, kSequence + c.requests);
	EXPECT_EQ(d.requests, want) << "requests the driver received";

	if (c.requests >= 2)
		EXPECT_REQUEST_OF(d.received, console_mode());

	expect_nothing_written(fb);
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

// qorm-check against the same drivers: it asks with FB_ACTIVATE_TEST, puts
// back a mode the driver put in force all the same, answers as qorm would,
// and explains a refusal.  It reads the system's files under the
// testbed's folder: the testbed's sysfs, and the files a case hands in.
struct File {
	const char *path;  // under the root
	const char *text;
	bool gzip = false;
};

// A kernel module under the root's /lib/modules/RELEASE, for libkmod to
// find once depmod has indexed it.
struct Module {
	const char *path;    // under /lib/modules/RELEASE
	const char *object;  // a module.cpp built with its alias
};

// A case run as a user meets a node it may not open: the node's group
// and mode.
struct Node {
	gid_t gid;
	mode_t mode;
};

struct CheckCase {
	const char *name;
	const char *expected;
	std::vector<unsigned long> requests;  // every request, in order
	DriverScript driver = {};
	bool no_node = false;
	Streams streams = Streams::kPiped;
	std::vector<File> files = {};
	std::vector<Module> modules = {};
	bool as_user = false;  // runs as nobody, the node owned by root
	Node node = { 0, 0600 };
};

constexpr unsigned long G = FBIOGET_VSCREENINFO, P = FBIOPUT_VSCREENINFO,
    F = FBIOGET_FSCREENINFO;

#define EFIFB \
    "P: /devices/platform/efi-framebuffer.0/graphics/fb0\n" \
    "N: fb0\n" \
    "E: SUBSYSTEM=graphics\n" \
    "A: dev=29:0\n" \
    "L: device=../../../efi-framebuffer.0\n" \
    "\n" \
    "P: /devices/platform/efi-framebuffer.0\n" \
    "E: SUBSYSTEM=platform\n" \
    "L: driver=../../../bus/platform/drivers/efi-framebuffer\n"
const char kEfifb[] = EFIFB;

const char kBochsDrm[] =
    "P: /devices/pci0000:00/0000:00:02.0/graphics/fb0\n"
    "N: fb0\n"
    "E: SUBSYSTEM=graphics\n"
    "A: dev=29:0\n"
    "L: device=../../../0000:00:02.0\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:02.0\n"
    "E: SUBSYSTEM=pci\n"
    "A: class=0x030000\n"
    "L: driver=../../../bus/pci/drivers/bochs-drm\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:02.0/drm/card0\n"
    "E: SUBSYSTEM=drm\n"
    "A: dev=226:0\n"
    "L: device=../../../0000:00:02.0\n";

// panel-mipi-dbi's name, cut to "panel-mipi-dbid", tells nothing: the DRM
// card beside fb0 does.
const char kMipiDbi[] =
    "P: /devices/platform/soc/fe204000.spi/spi_master/spi0/spi0.0/graphics/fb0\n"
    "N: fb0\n"
    "E: SUBSYSTEM=graphics\n"
    "A: dev=29:0\n"
    "L: device=../../../spi0.0\n"
    "\n"
    "P: /devices/platform/soc/fe204000.spi/spi_master/spi0/spi0.0\n"
    "E: SUBSYSTEM=spi\n"
    "L: driver=../../../../../../../bus/spi/drivers/panel-mipi-dbi-spi\n"
    "\n"
    "P: /devices/platform/soc/fe204000.spi/spi_master/spi0/spi0.0/drm/card0\n"
    "E: SUBSYSTEM=drm\n"
    "A: dev=226:0\n"
    "L: device=../../../spi0.0\n";

const char kAty128fb[] =
    "P: /devices/pci0000:00/0000:00:02.0/graphics/fb0\n"
    "N: fb0\n"
    "E: SUBSYSTEM=graphics\n"
    "A: dev=29:0\n"
    "L: device=../../../0000:00:02.0\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:02.0\n"
    "E: SUBSYSTEM=pci\n"
    "A: class=0x030000\n"
    "L: driver=../../../bus/pci/drivers/aty128fb\n";

// Without a node: a framebuffer whose node nobody made, a display card no
// driver took (an identity no module claims, so that this machine's
// modules and deny-lists have nothing to say), and a DRM driver's card
// without a framebuffer.
const char kFbWithoutNode[] =
    "P: /devices/platform/vfb.0/graphics/fb0\n"
    "E: SUBSYSTEM=graphics\n"
    "A: dev=29:0\n"
    "A: name=Virtual FB\n";

const char kUnboundCard[] =
    "P: /devices/pci0000:00/0000:00:02.0\n"
    "E: SUBSYSTEM=pci\n"
    "A: class=0x030000\n"
    "A: vendor=0x1b36\n"
    "A: device=0x00ff\n"
    "A: modalias=pci:v00001B36d000000FFsv00001AF4sd00001100bc03sc00i00\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:03.0\n"
    "E: SUBSYSTEM=pci\n"
    "A: class=0x020000\n"
    "A: vendor=0x8086\n"
    "A: device=0x100e\n";

const char kDrmWithoutFb[] =
    "P: /devices/pci0000:00/0000:00:02.0/drm/card0\n"
    "E: SUBSYSTEM=drm\n"
    "A: dev=226:0\n"
    "L: device=../../../0000:00:02.0\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:02.0/drm/card0-Virtual-1\n"
    "E: SUBSYSTEM=drm\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:02.0\n"
    "E: SUBSYSTEM=pci\n"
    "A: class=0x030000\n"
    "L: driver=../../../bus/pci/drivers/bochs-drm\n";

// A firmware's framebuffer on the display the firmware set up (boot_vga),
// whose own driver has not bound it: an ATI Rage 128 under vesafb, QEMU's
// standard VGA under efifb.
const char kVesafbRage128[] =
    "P: /devices/platform/vesa-framebuffer.0/graphics/fb0\n"
    "N: fb0\n"
    "E: SUBSYSTEM=graphics\n"
    "A: dev=29:0\n"
    "L: device=../../../vesa-framebuffer.0\n"
    "\n"
    "P: /devices/platform/vesa-framebuffer.0\n"
    "E: SUBSYSTEM=platform\n"
    "L: driver=../../../bus/platform/drivers/vesa-framebuffer\n"
    "\n"
    "P: /devices/pci0000:00/0000:00:02.0\n"
    "E: SUBSYSTEM=pci\n"
    "A: class=0x030000\n"
    "A: vendor=0x1002\n"
    "A: device=0x5046\n"
    "A: boot_vga=1\n"
    "A: modalias=pci:v00001002d00005046sv00001AF4sd00001100bc03sc00i00\n";

// efifb on QEMU's standard VGA, the boot display.
const char kEfifbStdVga[] = EFIFB
    "\n"
    "P: /devices/pci0000:00/0000:00:02.0\n"
    "E: SUBSYSTEM=pci\n"
    "A: class=0x030000\n"
    "A: vendor=0x1234\n"
    "A: device=0x1111\n"
    "A: boot_vga=1\n"
    "A: modalias=pci:v00001234d00001111sv00001AF4sd00001100bc03sc00i00\n";

// The Rage 128's fbdev driver, and a DRM driver whose alias names every
// display of the vendor by its class alone, which names no device.
const std::vector<Module> kRage128Modules = {
	{ "kernel/drivers/video/fbdev/aty/aty128fb.ko", MODULE_ATY128FB },
	{ "kernel/drivers/gpu/drm/amd/amdgpu/amdgpu.ko", MODULE_AMDGPU },
};

const File kDebianDenyList = { "lib/modprobe.d/fbdev-blacklist.conf",
	"# fbdev drivers\nblacklist aty128fb\nblacklist radeonfb\n" };

// udev running, and with events queued; the names of the node's owners.
const File kUdevRuns = { "run/udev/control", "" };
const File kUdevQueue = { "run/udev/queue", "" };
const File kPasswd = { "etc/passwd", "root:x:0:0:root:/root:/bin/sh\n" };
const File kGroup = { "etc/group", "root:x:0:\nvideo:x:44:\n" };

const File kSplash = { "proc/cmdline", "BOOT_IMAGE=/vmlinuz root=/dev/vda ro quiet splash\n" };
const File kPlymouthd = { "usr/sbin/plymouthd", "" };

void PrintTo(const CheckCase &c, std::ostream *os)
{
	*os << c.name;
}

// Writes a case's file under the root, compressed where the case says;
// the folders the testbed lacks are made on the way.
bool hand_in(const std::string &root, const File &f, std::string *error)
{
	std::string path = root + "/" + f.path;
	for (size_t slash = root.size() + 1; (slash = path.find('/', slash)) != std::string::npos; slash++)
		mkdir(path.substr(0, slash).c_str(), 0755);
	std::string command = std::string(f.gzip ? "gzip -c" : "cat") + " > '" + path + "'";
	FILE *p = popen(command.c_str(), "w");
	if (!p || fputs(f.text, p) < 0 || pclose(p) != 0) {
		*error = "cannot write " + path;
		return false;
	}
	return true;
}

// Puts the modules where libkmod looks for the running kernel's, and
// indexes them as depmod does on the system.
bool install_modules(const std::string &root, const std::vector<Module> &modules,
    std::string *error)
{
	struct utsname u;
	if (modules.empty() || !QORM_CHECK_KMOD)
		return true;
	if (uname(&u) != 0) {
		*error = "uname: " + std::string(strerror(errno));
		return false;
	}
	for (const Module &m : modules) {
		std::string under = "lib/modules/" + std::string(u.release) + "/" + m.path;
		std::string path = root + "/" + under;
		if (!hand_in(root, File{ under.c_str(), "" }, error))
			return false;
		std::string command = "cp '" + std::string(m.object) + "' '" + path + "'";
		if (system(command.c_str()) != 0) {
			*error = "cannot copy " + std::string(m.object);
			return false;
		}
	}
	std::string command = std::string(DEPMOD) + " -b '" + root + "' " + u.release + " 2>/dev/null";
	if (system(command.c_str()) != 0) {
		*error = "depmod failed: " + command;
		return false;
	}
	return true;
}

// A node for a run as a user, owned as devtmpfs makes it or as udev
// leaves it: a file, which the user cannot open either, in place of the
// emulation's, whose other side is this machine's pseudo-terminal.  The
// user reaches the testbed's files, and the socket umockdev's preload
// connects to on every open under /dev, as any would.
bool own_node(const std::string &root, const Node &node, std::string *error)
{
	std::string path = root + "/dev/fb0";
	if (!hand_in(root, File{ "dev/fb0", "" }, error))
		return false;
	if (chmod(root.c_str(), 0755) || chmod((root + "/ioctl/_default").c_str(), 0777) ||
	    chown(path.c_str(), 0, node.gid) || chmod(path.c_str(), node.mode)) {
		*error = "cannot set up " + path + ": " + strerror(errno);
		return false;
	}
	return true;
}

// A copy of the program in the testbed's root, which own_node opens to
// all: the build tree may sit in a folder that only root may enter, as a
// checkout in mktemp -d's.
bool reachable_copy(const std::string &root, const char *program, std::string *copy,
    std::string *error)
{
	*copy = root + "/qorm-check";
	std::ifstream in(program, std::ios::binary);
	std::ofstream out(*copy, std::ios::binary);
	out << in.rdbuf();
	out.close();
	if (!in || !out || chmod(copy->c_str(), 0755)) {
		*error = "cannot copy " + std::string(program) + " to " + *copy;
		return false;
	}
	return true;
}

class Check : public testing::TestWithParam<CheckCase> {};

TEST_P(Check, Run)
{
	const CheckCase &c = GetParam();

	if (std::string why = cannot_emulate(QORM_CHECK_BINARY, c.no_node); !why.empty())
		GTEST_SKIP() << why;
	if (c.as_user && geteuid() != 0)
		GTEST_SKIP() << "a run as another user, with a node owned by root, needs root";

	Driver d(c.driver);
	EmulatedFb fb;
	std::string error;
	ASSERT_TRUE(emulated_fb_start(&fb, &d, !c.no_node && !c.as_user, &error)) << error;
	std::string root = testbed_root(&fb);
	for (const File &f : c.files)
		ASSERT_TRUE(hand_in(root, f, &error)) << error;
	ASSERT_TRUE(install_modules(root, c.modules, &error)) << error;
	std::string program = QORM_CHECK_BINARY;
	if (c.as_user) {
		ASSERT_TRUE(own_node(root, c.node, &error)) << error;
		ASSERT_TRUE(reachable_copy(root, QORM_CHECK_BINARY, &program, &error)) << error;
	}
	std::vector<std::string> env = preload_environment(&fb);
	env.push_back("QORM_CHECK_ROOT=" + root);
	Result r = run(program.c_str(), c.streams, {}, env, c.as_user);
	EXPECT_EQ(d.fault, "");

	// A build without libkmod says so where it would read deny-lists.
	std::string expected = std::string(EXPECTED_DIR "/") + c.expected;
	if (!QORM_CHECK_KMOD && access((expected + ".nokmod").c_str(), F_OK) == 0)
		expected += ".nokmod";
	std::string actual = "[stdout]\n" + r.out + "[stderr]\n" +
	    r.err + "[status]\n" + std::to_string(r.status) + "\n";
	EXPECT_EQ(actual, read_file(expected));
	EXPECT_EQ(d.requests, c.requests) << "requests the driver received";

	// The test carries qorm's request; a restore, the mode first read.
	if (d.writes.size() >= 1) {
		fb_var_screeninfo test = d.writes[0];
		EXPECT_EQ(test.activate, static_cast<uint32_t>(FB_ACTIVATE_TEST));
		test.activate = FB_ACTIVATE_NOW;
		EXPECT_REQUEST_OF(test, d.initial);
	}
	fb_var_screeninfo before = d.initial;
	if (d.writes.size() >= 2) {
		fb_var_screeninfo restore = d.writes[1];
		EXPECT_EQ(restore.activate, static_cast<uint32_t>(FB_ACTIVATE_NOW));
		restore.activate = before.activate;
		EXPECT_EQ(memcmp(&restore, &before, sizeof before), 0)
		    << "the restore is not the mode first read";
	}
	// Unless it failed, the mode in force is the one before, field for
	// field but the activation flags a restore sets.
	if (!c.driver.put2_errno && !c.driver.settle) {
		fb_var_screeninfo now = d.mode;
		now.activate = before.activate;
		EXPECT_EQ(memcmp(&now, &before, sizeof before), 0)
		    << "qorm-check left another mode in force";
	}

	expect_nothing_written(fb);
	emulated_fb_stop(&fb);
}

void settle_800x600_rounded(fb_var_screeninfo &v)
{
	settle_800x600(v);
	v.pixclock = 20833;
	v.left_margin = 96;
	v.right_margin = 32;
	v.upper_margin = 16;
	v.lower_margin = 4;
	v.hsync_len = 96;
	v.vsync_len = 4;
}

const CheckCase kCheckCases[] = {
	{ .name = "grants", .expected = "check_granted", .requests = { G, P, G } },
	{ .name = "firmware_keeps_800x600", .expected = "check_efifb", .requests = { G, P, G, F },
	    .driver = { .settle = settle_800x600_rounded, .id = "EFI VGA", .sysfs = kEfifb } },
	{ .name = "drm_refuses", .expected = "check_drm", .requests = { G, P, F },
	    .driver = { .put_errno = EINVAL, .id = "bochsdrmfb", .sysfs = kBochsDrm } },
	{ .name = "vfb_short_of_memory", .expected = "check_vfb", .requests = { G, P, F },
	    .driver = { .put_errno = ENOMEM } },
	{ .name = "hardware_settles_on_16bpp", .expected = "check_hardware", .requests = { G, P, G, F },
	    .driver = { .settle = settle_16bpp, .id = "ATI Rage128", .sysfs = kAty128fb } },
	{ .name = "applies_the_test", .expected = "check_restored", .requests = { G, P, G, P, G },
	    .driver = { .applies_test = true, .id = "ATI Rage128", .sysfs = kAty128fb } },
	{ .name = "applies_the_test_refuses_the_restore", .expected = "check_restore_refused",
	    .requests = { G, P, G, P, F },
	    .driver = { .put2_errno = EINVAL, .applies_test = true, .id = "ATI Rage128",
		.sysfs = kAty128fb } },
	{ .name = "applies_the_test_restores_another", .expected = "check_restore_differs",
	    .requests = { G, P, G, P, G, F },
	    .driver = { .settle = settle_16bpp, .applies_test = true, .id = "ATI Rage128",
		.sysfs = kAty128fb } },
	{ .name = "first_read_fails", .expected = "check_get_enotty", .requests = { G, F },
	    .driver = { .get_errno = ENOTTY, .id = "bochsdrmfb", .sysfs = kBochsDrm } },
	{ .name = "second_read_fails", .expected = "check_get2_eio", .requests = { G, P, G, F },
	    .driver = { .get2_errno = EIO } },
	{ .name = "all_closed_settled", .expected = "quiet_2", .requests = { G, P, G, F },
	    .driver = { .settle = settle_16bpp }, .streams = Streams::kAllClosed },
	{ .name = "no_device_node", .expected = "check_no_node", .requests = {}, .no_node = true },
	{ .name = "no_device_node_fb0_in_sysfs", .expected = "check_fb0_without_node",
	    .requests = {}, .driver = { .sysfs = kFbWithoutNode }, .no_node = true },
	{ .name = "no_device_node_card_without_driver", .expected = "check_unbound_card",
	    .requests = {}, .driver = { .sysfs = kUnboundCard }, .no_node = true },
	{ .name = "no_device_node_drm_without_fb", .expected = "check_drm_without_fb",
	    .requests = {}, .driver = { .sysfs = kDrmWithoutFb }, .no_node = true },
	{ .name = "no_device_node_turned_off", .expected = "check_turned_off",
	    .requests = {}, .no_node = true, .files = {
		{ "proc/cmdline", "BOOT_IMAGE=/vmlinuz root=/dev/vda ro nomodeset video=vesafb:off "
		    "video=Virtual-1:1024x768 quiet -- video=off\n" },
		{ "proc/config.gz", "CONFIG_FB=y\n# CONFIG_FB_DEVICE is not set\nCONFIG_DRM=y\n"
		    "# CONFIG_DRM_FBDEV_EMULATION is not set\n", true } } },
	// The kind by sysfs where fb0's name, cut to 15 characters, misleads.
	{ .name = "drm_long_name_refuses", .expected = "check_drm_long_name", .requests = { G, P, F },
	    .driver = { .put_errno = EINVAL, .id = "panel-mipi-dbid", .sysfs = kMipiDbi } },
	{ .name = "hardware_name_ending_in_dr", .expected = "check_hardware_dr",
	    .requests = { G, P, G, F },
	    .driver = { .settle = settle_16bpp, .id = "Rage 128 Pro dr", .sysfs = kAty128fb } },
	// A firmware's framebuffer that the display's own driver replaces once
	// it loads: at status 0 too, and in place of the firmware's fix.  A
	// driver the kernel refuses, or a loaded one, leaves fb0 as it is, and
	// a build without libkmod says nothing new.
	{ .name = "firmware_grants_native_fbdev_to_come", .expected = "check_native_fbdev",
	    .requests = { G, P, G, F },
	    .driver = { .id = "VESA VGA", .sysfs = kVesafbRage128 }, .modules = kRage128Modules },
	{ .name = "firmware_keeps_16bpp_native_fbdev_deny_listed",
	    .expected = "check_native_fbdev_denied", .requests = { G, P, G, F },
	    .driver = { .settle = settle_16bpp, .id = "VESA VGA", .sysfs = kVesafbRage128 },
	    .files = { kDebianDenyList }, .modules = kRage128Modules },
	{ .name = "firmware_keeps_800x600_native_drm_to_come", .expected = "check_native_drm",
	    .requests = { G, P, G, F },
	    .driver = { .settle = settle_800x600_rounded, .id = "EFI VGA", .sysfs = kEfifbStdVga },
	    .modules = { { "kernel/drivers/gpu/drm/tiny/bochs.ko", MODULE_BOCHS } } },
	{ .name = "firmware_keeps_800x600_native_drm_refused_by_the_kernel",
	    .expected = "check_efifb", .requests = { G, P, G, F },
	    .driver = { .settle = settle_800x600_rounded, .id = "EFI VGA", .sysfs = kEfifbStdVga },
	    .files = { { "proc/cmdline", "root=/dev/vda ro module_blacklist=bochs\n" } },
	    .modules = { { "kernel/drivers/gpu/drm/tiny/bochs.ko", MODULE_BOCHS } } },
	{ .name = "firmware_grants_native_fbdev_loaded", .expected = "check_granted",
	    .requests = { G, P, G, F },
	    .driver = { .id = "VESA VGA", .sysfs = kVesafbRage128 },
	    .files = { { "sys/module/aty128fb/initstate", "live\n" } }, .modules = kRage128Modules },
	// The node opened as a user: as devtmpfs made it while udev has events
	// queued, left so once the queue is empty, or given its group.
	{ .name = "node_udev_has_not_handled_as_a_user", .expected = "check_udev_pending",
	    .requests = {}, .files = { kUdevRuns, kUdevQueue, kPasswd, kGroup }, .as_user = true },
	{ .name = "node_udev_left_as_a_user", .expected = "check_no_permission",
	    .requests = {}, .files = { kUdevRuns, kPasswd, kGroup }, .as_user = true },
	{ .name = "node_of_a_group_udev_busy_as_a_user", .expected = "check_no_permission_group",
	    .requests = {}, .files = { kUdevRuns, kUdevQueue, kPasswd, kGroup }, .as_user = true,
	    .node = { 44, 0660 } },
	// A splash on a visual plymouth cannot draw on, at a depth it tries (the
	// 16 bpp Debian 12's left on aty128fb): after a success, and after the
	// driver's lines at status 2.  At 8 bpp the visual tells nothing of the
	// depths the splash tries.
	{ .name = "splash_on_direct_colour", .expected = "check_splash", .requests = { G, P, G, F },
	    .driver = { .id = "ATI Rage128", .sysfs = kAty128fb, .visual = FB_VISUAL_DIRECTCOLOR,
		.before = settle_16bpp },
	    .files = { kSplash, kPlymouthd } },
	{ .name = "splash_on_true_colour", .expected = "check_granted", .requests = { G, P, G, F },
	    .driver = { .id = "ATI Rage128", .sysfs = kAty128fb, .before = settle_16bpp },
	    .files = { kSplash, kPlymouthd } },
	{ .name = "splash_on_pseudo_colour_at_8bpp", .expected = "check_granted",
	    .requests = { G, P, G },
	    .driver = { .id = "ATI Rage128", .sysfs = kAty128fb, .visual = FB_VISUAL_PSEUDOCOLOR },
	    .files = { kSplash, kPlymouthd } },
	{ .name = "splash_without_plymouth", .expected = "check_granted", .requests = { G, P, G },
	    .driver = { .id = "ATI Rage128", .sysfs = kAty128fb, .visual = FB_VISUAL_DIRECTCOLOR,
		.before = settle_16bpp },
	    .files = { kSplash } },
	{ .name = "splash_hardware_settles_on_16bpp", .expected = "check_splash_16bpp",
	    .requests = { G, P, G, F, F },
	    .driver = { .settle = settle_16bpp, .id = "ATI Rage128", .sysfs = kAty128fb,
		.visual = FB_VISUAL_DIRECTCOLOR, .before = settle_16bpp },
	    .files = { kSplash, { "etc/plymouth/plymouthd.conf", "[Daemon]\nDeviceTimeout=8\n" } } },
};

INSTANTIATE_TEST_SUITE_P(Cases, Check, testing::ValuesIn(kCheckCases),
    [](const testing::TestParamInfo<CheckCase> &i) { return std::string(i.param.name); });

} // namespace
