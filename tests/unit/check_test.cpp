/*
 * Checks the functions declared in check.h by handing them literal names, command lines, config
 * lines and mode records, so the tests themselves open no device. Most checks are tables: a case
 * struct holds one input and its expected result, a parameterised fixture carries it, and a TEST_P
 * body makes the call and compares. The PrintTo overloads and the naming functions only shape how
 * a case shows up in the test output. Checks that don't suit a table, such as the comparison of
 * two modes, are plain TESTs.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "check.h"

namespace {

// A kind by its heading and module: the firmware's two share a heading.
struct Kind {
	// A null module is an expected value too: it means that the kind names no module.
	const char *heading, *module;
};

// These texts must match what driver_kind() and fb0_kind() return character for character, so
// rewording a heading there means changing it here.
const Kind DRM{ "A DRM driver's framebuffer emulation", nullptr };
const Kind VESA{ "The firmware's framebuffer", "vesafb" };
const Kind EFI{ "The firmware's framebuffer", "efifb" };
const Kind SIMPLE{ "The boot loader's framebuffer", "simplefb" };
const Kind VIRTUAL{ "The virtual framebuffer", "vfb" };
const Kind HARDWARE{ "A hardware framebuffer driver", nullptr };

// Compares the texts, not the pointers, as the expected strings are this file's own literals.
// EXPECT_STREQ takes two nulls as equal and a null against a string as a failure, so a kind
// without a module is checked as well. got must not be null.
void ExpectKind(const fb_kind *got, const Kind &want)
{
	EXPECT_STREQ(got->heading, want.heading);
	EXPECT_STREQ(got->module, want.module);
}

struct KindCase {
	const char *id;
	Kind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
	*os << c.id;
}

class DriverKind : public testing::TestWithParam<KindCase> {};

// The kernel's id field has 16 bytes, which leaves 15 characters and the terminator, so a long
// name can lose the end of its "drmfb". "cirrus-qemudrmf" and "abcdefghijklmdr" fill all 15 and
// count as DRM although cut. "abcdefghijkdrm" has only 14, so nothing was cut and its bare "drm"
// doesn't count; a lone "d" at the end of 15 is too little.
TEST_P(DriverKind, ByTheNameOfFb0)
{
	ExpectKind(driver_kind(GetParam().id), GetParam().kind);
}

// The names the kernel's drivers give, and near misses of them.
INSTANTIATE_TEST_SUITE_P(Names, DriverKind, testing::Values(
	KindCase{ "i915drmfb", DRM },
	KindCase{ "amdgpudrmfb", DRM },
	KindCase{ "bochsdrmfb", DRM },
	KindCase{ "simpledrmdrmfb", DRM },
	KindCase{ "drmfb", DRM },
	KindCase{ "cirrus-qemudrmf", DRM },
	KindCase{ "abcdefghijkldrm", DRM },
	KindCase{ "abcdefghijkdrm", HARDWARE },
	KindCase{ "abcdefghijklmdr", DRM },
	KindCase{ "abcdefghijklmnd", HARDWARE },
	KindCase{ "VESA VGA", VESA },
	KindCase{ "EFI VGA", EFI },
	KindCase{ "simple", SIMPLE },
	KindCase{ "Virtual FB", VIRTUAL },
	KindCase{ "ATI Rage128", HARDWARE },
	KindCase{ "CL Laguna", HARDWARE },
	KindCase{ "drmfb0", HARDWARE },
	KindCase{ "VESA VGA ", HARDWARE },
	KindCase{ "efi vga", HARDWARE },
	KindCase{ "simplefb", HARDWARE },
	KindCase{ "", HARDWARE }),
    [](const testing::TestParamInfo<KindCase> &i) {
	// GoogleTest wants unique names of letters, digits and underscores. The index keeps names
	// apart that become alike, and gives the empty id a name: "VESA VGA " turns into
	// "17_VESA_VGA_" and "" into "20_".
	std::string n;
	// isalnum() is undefined for negative values other than EOF, hence the cast of a char that may
	// be signed.
	for (const char *p = i.param.id; *p; p++)
		n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
	return std::to_string(i.index) + "_" + n;
    });

struct SysfsCase {
	const char *id;
	fb_sysfs sysfs;
	Kind kind;
};

void PrintTo(const SysfsCase &c, std::ostream *os)
{
	*os << c.id << " " << c.sysfs;
}

std::string SysfsCaseName(const testing::TestParamInfo<SysfsCase> &i)
{
	// Indexed by the fb_sysfs value, so the order must follow that enum, and a new value needs its
	// word here.
	static const char *const said[] = { "silent", "no_drm", "drm" };
	std::string n;
	for (const char *p = i.param.id; *p; p++)
		n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
	// The same id appears under several sysfs answers, so the answer goes into the name as well:
	// "2_bochsdrmfb_drm" and "5_bochsdrmfb_no_drm".
	return std::to_string(i.index) + "_" + n + "_" + said[i.param.sysfs];
}

class Fb0Kind : public testing::TestWithParam<SysfsCase> {};

// "panel-mipi-dbid" shows why the name can't decide alone: it fills the 15 characters without a
// trace of "drm", so it is DRM's only when sysfs says so.
TEST_P(Fb0Kind, BySysfsFirst)
{
	ExpectKind(fb0_kind(GetParam().id, GetParam().sysfs), GetParam().kind);
}

// A DRM card beside fb0 makes it DRM's whatever its name; a device without
// one rules DRM out alone; with no device, the name decides.
INSTANTIATE_TEST_SUITE_P(Sysfs, Fb0Kind, testing::Values(
	SysfsCase{ "panel-mipi-dbid", SYSFS_DRM, DRM },
	SysfsCase{ "ATI Rage128", SYSFS_DRM, DRM },
	SysfsCase{ "bochsdrmfb", SYSFS_DRM, DRM },
	SysfsCase{ "panel-mipi-dbid", SYSFS_NO_DRM, HARDWARE },
	SysfsCase{ "abcdefghijklmdr", SYSFS_NO_DRM, HARDWARE },
	SysfsCase{ "bochsdrmfb", SYSFS_NO_DRM, HARDWARE },
	SysfsCase{ "EFI VGA", SYSFS_NO_DRM, EFI },
	SysfsCase{ "Virtual FB", SYSFS_NO_DRM, VIRTUAL },
	SysfsCase{ "abcdefghijklmdr", SYSFS_SILENT, DRM },
	SysfsCase{ "panel-mipi-dbid", SYSFS_SILENT, HARDWARE },
	SysfsCase{ "VESA VGA", SYSFS_SILENT, VESA }),
    SysfsCaseName);

TEST(SameMode, LeavesOutThePanAndTheActivationFlags)
{
	// Zeroed records leave the pan offsets and the activation flags as the only differences.
	fb_var_screeninfo a{}, b{};
	a.xres = b.xres = 640;
	a.yres = b.yres = 480;
	b.xoffset = 8;
	b.yoffset = 480;
	b.activate = FB_ACTIVATE_TEST | FB_ACTIVATE_VBL;
	EXPECT_TRUE(same_mode(&a, &b));
}

// Every field of a mode, changed alone, makes another mode.
TEST(SameMode, SeesEveryFieldOfTheMode)
{
	struct Field {
		const char *name;
		// Lambdas without captures convert to this plain function pointer.
		void (*change)(fb_var_screeninfo &);
	};
	// The four colour bitfields between them cover offset, length and msb_right, so a comparison
	// that skips one of these members fails.
	const Field fields[] = {
		{ "xres", [](fb_var_screeninfo &v) { v.xres++; } },
		{ "yres", [](fb_var_screeninfo &v) { v.yres++; } },
		{ "xres_virtual", [](fb_var_screeninfo &v) { v.xres_virtual++; } },
		{ "yres_virtual", [](fb_var_screeninfo &v) { v.yres_virtual++; } },
		{ "bits_per_pixel", [](fb_var_screeninfo &v) { v.bits_per_pixel++; } },
		{ "grayscale", [](fb_var_screeninfo &v) { v.grayscale++; } },
		{ "red", [](fb_var_screeninfo &v) { v.red.offset++; } },
		{ "green", [](fb_var_screeninfo &v) { v.green.length++; } },
		{ "blue", [](fb_var_screeninfo &v) { v.blue.msb_right++; } },
		{ "transp", [](fb_var_screeninfo &v) { v.transp.length++; } },
		{ "nonstd", [](fb_var_screeninfo &v) { v.nonstd++; } },
		{ "pixclock", [](fb_var_screeninfo &v) { v.pixclock++; } },
		{ "left_margin", [](fb_var_screeninfo &v) { v.left_margin++; } },
		{ "right_margin", [](fb_var_screeninfo &v) { v.right_margin++; } },
		{ "upper_margin", [](fb_var_screeninfo &v) { v.upper_margin++; } },
		{ "lower_margin", [](fb_var_screeninfo &v) { v.lower_margin++; } },
		{ "hsync_len", [](fb_var_screeninfo &v) { v.hsync_len++; } },
		{ "vsync_len", [](fb_var_screeninfo &v) { v.vsync_len++; } },
		{ "sync", [](fb_var_screeninfo &v) { v.sync++; } },
		{ "vmode", [](fb_var_screeninfo &v) { v.vmode++; } },
		{ "rotate", [](fb_var_screeninfo &v) { v.rotate++; } },
	};
	for (const Field &f : fields) {
		// A fresh pair each round keeps the changes from piling up, so a failure belongs to the
		// one field named in the message.
		fb_var_screeninfo a{}, b{};
		f.change(b);
		EXPECT_FALSE(same_mode(&a, &b)) << f.name;
	}
}

struct CmdlineCase {
	const char *name;
	const char *cmdline;
	// The number of words found, which can exceed the number listed when the buffer is short.
	int found;
	const char *words;
};

void PrintTo(const CmdlineCase &c, std::ostream *os)
{
	*os << c.name;
}

class FbOffWords : public testing::TestWithParam<CmdlineCase> {};

TEST_P(FbOffWords, NamesTheWordsThatTurnFramebuffersOff)
{
	// Left uninitialised, so the cases that find nothing also check that an empty string is
	// written.
	char out[256];
	EXPECT_EQ(fb_off_words(GetParam().cmdline, out, sizeof out), GetParam().found);
	EXPECT_STREQ(out, GetParam().words);
}

// The row names serve directly as test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cmdlines, FbOffWords, testing::Values(
	CmdlineCase{ "none", "BOOT_IMAGE=/vmlinuz root=/dev/sda1 ro quiet\n", 0, "" },
	CmdlineCase{ "empty", "", 0, "" },
	CmdlineCase{ "nomodeset", "root=/dev/sda1 nomodeset quiet\n", 1, "nomodeset" },
	CmdlineCase{ "every_driver", "video=off", 1, "video=off" },
	CmdlineCase{ "one_driver", "video=efifb:off vga=0x344", 1, "video=efifb:off" },
	CmdlineCase{ "drm_emulation_off", "drm_kms_helper.fbdev_emulation=0", 1,
	    "drm_kms_helper.fbdev_emulation=0" },
	CmdlineCase{ "drm_emulation_n", "drm_kms_helper.fbdev_emulation=N", 1,
	    "drm_kms_helper.fbdev_emulation=N" },
	CmdlineCase{ "drm_emulation_on", "drm_kms_helper.fbdev_emulation=1", 0, "" },
	CmdlineCase{ "several", "nomodeset\tvideo=vesafb:off video=1024x768-32\n", 2,
	    "nomodeset video=vesafb:off" },
	// A mode, a connector turned off and look-alikes keep framebuffers.
	CmdlineCase{ "a_mode", "video=1024x768-32 video=efifb:1024x768", 0, "" },
	CmdlineCase{ "a_connector_off", "video=HDMI-A-1:d", 0, "" },
	CmdlineCase{ "look_alikes", "xnomodeset nomodesetx myvideo=off", 0, "" },
	// What follows "--" is init's.
	CmdlineCase{ "init_arguments", "quiet -- nomodeset", 0, "" }),
    [](const testing::TestParamInfo<CmdlineCase> &i) { return std::string(i.param.name); });

TEST(FbOffWords, CutsTheListToTheBuffer)
{
	// "nomodeset" takes 10 bytes with its terminator, and adding " video=off" would take 20. The
	// list is cut between words, not to "nomodeset v", while the count still includes the word
	// left out.
	char out[12];
	EXPECT_EQ(fb_off_words("nomodeset video=off", out, sizeof out), 2);
	EXPECT_STREQ(out, "nomodeset");
}

struct SplashCase {
	const char *name;
	const char *cmdline;
	bool on;
};

void PrintTo(const SplashCase &c, std::ostream *os)
{
	*os << c.name;
}

class SplashOn : public testing::TestWithParam<SplashCase> {};

TEST_P(SplashOn, AsksForASplash)
{
	EXPECT_EQ(splash_on(GetParam().cmdline), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Cmdlines, SplashOn, testing::Values(
	SplashCase{ "quiet_splash", "BOOT_IMAGE=/vmlinuz root=/dev/sda1 ro quiet splash\n", true },
	SplashCase{ "splash_with_a_value", "splash=silent", true },
	SplashCase{ "none", "root=/dev/sda1 ro quiet", false },
	// The words that take it back, the last word deciding.
	SplashCase{ "nosplash_after", "splash nosplash", false },
	SplashCase{ "nosplash_before", "nosplash splash", true },
	SplashCase{ "plymouth_off", "splash plymouth.enable=0", false },
	SplashCase{ "plymouth_on", "splash plymouth.enable=1", true },
	// Look-alikes, and init's words after "--".
	SplashCase{ "look_alikes", "splashy mysplash nosplash=", false },
	SplashCase{ "init_arguments", "quiet -- splash", false }),
    [](const testing::TestParamInfo<SplashCase> &i) { return std::string(i.param.name); });

TEST(KernelRefuses, TheModulesOfModuleBlacklist)
{
	// The three names stand first, in the middle and last, so a comma or a space ends each lookup.
	const char *cmdline = "ro vga=0x317 module_blacklist=radeon,bochs,aty128fb quiet";
	EXPECT_TRUE(kernel_refuses(cmdline, "radeon"));
	EXPECT_TRUE(kernel_refuses(cmdline, "bochs"));
	EXPECT_TRUE(kernel_refuses(cmdline, "aty128fb"));
	// A name is matched whole, and modprobe's own list is modprobe's.
	EXPECT_FALSE(kernel_refuses(cmdline, "radeonfb"));
	// The start of a listed name is no match either.
	EXPECT_FALSE(kernel_refuses(cmdline, "boch"));
	EXPECT_FALSE(kernel_refuses("modprobe.blacklist=bochs", "bochs"));
	// An empty list refuses nothing.
	EXPECT_FALSE(kernel_refuses("module_blacklist=", "bochs"));
	EXPECT_FALSE(kernel_refuses("quiet -- module_blacklist=bochs", "bochs"));
}

// A kernel config records a disabled option as a comment, "# CONFIG_FB is not set". The result is
// the bare option name, or null for any other line.
TEST(FbOptionUnset, NamesTheOptionsAFramebufferDeviceNeeds)
{
	EXPECT_STREQ(fb_option_unset("# CONFIG_FB is not set"), "CONFIG_FB");
	EXPECT_STREQ(fb_option_unset("# CONFIG_FB_DEVICE is not set"), "CONFIG_FB_DEVICE");
	EXPECT_STREQ(fb_option_unset("# CONFIG_DRM_FBDEV_EMULATION is not set"),
	    "CONFIG_DRM_FBDEV_EMULATION");
	EXPECT_EQ(fb_option_unset("CONFIG_FB_DEVICE=y"), nullptr);
	// A single driver's option shares the CONFIG_FB prefix, so the name has to match to its end.
	EXPECT_EQ(fb_option_unset("# CONFIG_FB_VESA is not set"), nullptr);
	EXPECT_EQ(fb_option_unset("# CONFIG_FB_DEVICE_X is not set"), nullptr);
	EXPECT_EQ(fb_option_unset("#CONFIG_FB is not set"), nullptr);
	EXPECT_EQ(fb_option_unset(""), nullptr);
}

} // namespace
