/*
 * Checks how a framebuffer is judged: which kind of driver fb0 has, whether two records describe
 * the same mode, and which command line words or unset kernel options leave a machine without
 * framebuffers. Inputs are literal strings and records built in the tests. The larger sets are
 * tables whose rows each become a test through a parameterised fixture, with a PrintTo overload
 * for the failure text and a function that makes the test's name. The tests share no variables, so
 * a row can be added without touching the others.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "check.h"

namespace {

struct KindCase {
	const char *id;
	fb_kind kind;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase; without it a failing row is shown as raw bytes.
void PrintTo(const KindCase &c, std::ostream *os)
{
	*os << c.id;
}

class DriverKind : public testing::TestWithParam<KindCase> {};

// The id field holds 15 characters and a terminator, so a long name can lose the end of its drmfb
// suffix. A shortened suffix counts when the name fills the field: abcdefghijkldrm and
// abcdefghijklmdr have 15 characters and are DRM, while abcdefghijkdrm has 14 and is HARDWARE. A
// lone d at the end, as in abcdefghijklmnd, is too little. The other known names must match whole
// and in case, so a trailing space gives HARDWARE.
TEST_P(DriverKind, ByTheNameOfFb0)
{
	EXPECT_EQ(driver_kind(GetParam().id), GetParam().kind);
}

// The names the kernel's drivers give, and near misses of them.
INSTANTIATE_TEST_SUITE_P(Names, DriverKind, testing::Values(
	KindCase{ "i915drmfb", KIND_DRM },
	KindCase{ "amdgpudrmfb", KIND_DRM },
	KindCase{ "bochsdrmfb", KIND_DRM },
	KindCase{ "simpledrmdrmfb", KIND_DRM },
	KindCase{ "drmfb", KIND_DRM },
	KindCase{ "cirrus-qemudrmf", KIND_DRM },
	KindCase{ "abcdefghijkldrm", KIND_DRM },
	KindCase{ "abcdefghijkdrm", KIND_HARDWARE },
	KindCase{ "abcdefghijklmdr", KIND_DRM },
	KindCase{ "abcdefghijklmnd", KIND_HARDWARE },
	KindCase{ "VESA VGA", KIND_VESA },
	KindCase{ "EFI VGA", KIND_EFI },
	KindCase{ "simple", KIND_SIMPLE },
	KindCase{ "Virtual FB", KIND_VIRTUAL },
	KindCase{ "ATI Rage128", KIND_HARDWARE },
	KindCase{ "CL Laguna", KIND_HARDWARE },
	KindCase{ "drmfb0", KIND_HARDWARE },
	KindCase{ "VESA VGA ", KIND_HARDWARE },
	KindCase{ "efi vga", KIND_HARDWARE },
	KindCase{ "simplefb", KIND_HARDWARE },
	KindCase{ "", KIND_HARDWARE }),
    [](const testing::TestParamInfo<KindCase> &i) {
	std::string n;
	// GoogleTest accepts letters, digits and underscores in a test name, so other characters
	// become underscores. The cast matters because isalnum is undefined for a negative char.
	for (const char *p = i.param.id; *p; p++)
		n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
	// The index gives even the empty id a usable name, "20_".
	return std::to_string(i.index) + "_" + n;
    });

struct SysfsCase {
	const char *id;
	fb_sysfs sysfs;
	fb_kind kind;
};

void PrintTo(const SysfsCase &c, std::ostream *os)
{
	*os << c.id << " " << c.sysfs;
}

std::string SysfsCaseName(const testing::TestParamInfo<SysfsCase> &i)
{
	// Indexed by the fb_sysfs value itself, so the words must stay in that enum's order, and a new
	// value needs a word here.
	static const char *const said[] = { "silent", "no_drm", "drm" };
	std::string n;
	for (const char *p = i.param.id; *p; p++)
		n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
	// Ids repeat in this table: panel-mipi-dbid has three rows, the first named
	// 0_panel_mipi_dbid_drm.
	return std::to_string(i.index) + "_" + n + "_" + said[i.param.sysfs];
}

class Fb0Kind : public testing::TestWithParam<SysfsCase> {};

// The same id is run with different sysfs answers to show which one wins. bochsdrmfb, DRM by its
// name, becomes HARDWARE under SYSFS_NO_DRM, and panel-mipi-dbid, HARDWARE by its name, becomes
// DRM under SYSFS_DRM.
TEST_P(Fb0Kind, BySysfsFirst)
{
	EXPECT_EQ(fb0_kind(GetParam().id, GetParam().sysfs), GetParam().kind);
}

// A DRM card beside fb0 makes it DRM's whatever its name; a device without
// one rules DRM out alone; with no device, the name decides.
INSTANTIATE_TEST_SUITE_P(Sysfs, Fb0Kind, testing::Values(
	SysfsCase{ "panel-mipi-dbid", SYSFS_DRM, KIND_DRM },
	SysfsCase{ "ATI Rage128", SYSFS_DRM, KIND_DRM },
	SysfsCase{ "bochsdrmfb", SYSFS_DRM, KIND_DRM },
	SysfsCase{ "panel-mipi-dbid", SYSFS_NO_DRM, KIND_HARDWARE },
	SysfsCase{ "abcdefghijklmdr", SYSFS_NO_DRM, KIND_HARDWARE },
	SysfsCase{ "bochsdrmfb", SYSFS_NO_DRM, KIND_HARDWARE },
	SysfsCase{ "EFI VGA", SYSFS_NO_DRM, KIND_EFI },
	SysfsCase{ "Virtual FB", SYSFS_NO_DRM, KIND_VIRTUAL },
	SysfsCase{ "abcdefghijklmdr", SYSFS_SILENT, KIND_DRM },
	SysfsCase{ "panel-mipi-dbid", SYSFS_SILENT, KIND_HARDWARE },
	SysfsCase{ "VESA VGA", SYSFS_SILENT, KIND_VESA }),
    SysfsCaseName);

TEST(SameMode, LeavesOutThePanAndTheActivationFlags)
{
	fb_var_screeninfo a{}, b{};
	a.xres = b.xres = 640;
	a.yres = b.yres = 480;
	b.xoffset = 8;
	b.yoffset = 480;
	// Activate says how a write is to be carried out, not what the mode is, so flags set on one
	// side must not make the records differ.
	b.activate = FB_ACTIVATE_TEST | FB_ACTIVATE_VBL;
	EXPECT_TRUE(same_mode(&a, &b));
}

// Every field of a mode, changed alone, makes another mode.
TEST(SameMode, SeesEveryFieldOfTheMode)
{
	struct Field {
		const char *name;
		void (*change)(fb_var_screeninfo &);
	};
	// Each change takes one value from 0 to 1. Between them the four colour rows touch offset,
	// length and msb_right, so comparing offsets alone would fail here.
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
		// Fresh records for each field keep an earlier change from hiding a field that is not
		// compared.
		fb_var_screeninfo a{}, b{};
		f.change(b);
		EXPECT_FALSE(same_mode(&a, &b)) << f.name;
	}
}

// found is the count returned, and words the list expected in the buffer, in command line order
// with one space between words, even where the input has a tab.
struct CmdlineCase {
	const char *name;
	const char *cmdline;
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
	// Left uninitialised, so the rows that expect "" also require the function to terminate the
	// buffer when it finds nothing. It is larger than any list in the table, which keeps cutting
	// out of these cases.
	char out[256];
	EXPECT_EQ(fb_off_words(GetParam().cmdline, out, sizeof out), GetParam().found);
	EXPECT_STREQ(out, GetParam().words);
}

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
	// nomodeset and its terminator take 10 of the 12 bytes. A space and a "v" would still fit, but
	// a word goes in whole or not at all. The count stays 2, so it can exceed the number of words
	// listed.
	char out[12];
	EXPECT_EQ(fb_off_words("nomodeset video=off", out, sizeof out), 2);
	EXPECT_STREQ(out, "nomodeset");
}

TEST(FbOptionUnset, NamesTheOptionsAFramebufferDeviceNeeds)
{
	EXPECT_STREQ(fb_option_unset("# CONFIG_FB is not set"), "CONFIG_FB");
	EXPECT_STREQ(fb_option_unset("# CONFIG_FB_DEVICE is not set"), "CONFIG_FB_DEVICE");
	EXPECT_STREQ(fb_option_unset("# CONFIG_DRM_FBDEV_EMULATION is not set"),
	    "CONFIG_DRM_FBDEV_EMULATION");
	// A null result means the line does not report one of the wanted options as unset: it may be
	// set, be another option that merely starts with the same name, lack the space after the hash,
	// or be empty.
	EXPECT_EQ(fb_option_unset("CONFIG_FB_DEVICE=y"), nullptr);
	EXPECT_EQ(fb_option_unset("# CONFIG_FB_VESA is not set"), nullptr);
	EXPECT_EQ(fb_option_unset("# CONFIG_FB_DEVICE_X is not set"), nullptr);
	EXPECT_EQ(fb_option_unset("#CONFIG_FB is not set"), nullptr);
	EXPECT_EQ(fb_option_unset(""), nullptr);
}

} // namespace
