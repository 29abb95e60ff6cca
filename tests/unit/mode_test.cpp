/*
 * Checks the two halves of a mode request: filling a record with the wanted mode, and judging
 * whether a record satisfies it. The first half starts from records filled with patterns and
 * compares the result with a copy taken before the call. The second applies the request to a
 * zeroed record, alters it as a driver might, and asks for the verdict. The judging tests
 * therefore depend on apply_requested_mode as well.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "mode.h"
#include "requested_fields.h"

namespace {

// word gives the value for the 32-bit word at an index, so a pattern covers the record without
// naming its fields.
struct Fill {
	const char *name;
	uint32_t (*word)(size_t);
};

void PrintTo(const Fill &f, std::ostream *os)
{
	*os << f.name;
}

class ApplyRequestedMode : public testing::TestWithParam<Fill> {};

TEST_P(ApplyRequestedMode, WritesTheTableAndPassesTheRestThrough)
{
	uint32_t words[requested::kWords];
	fb_var_screeninfo before, v;

	for (size_t i = 0; i < requested::kWords; i++)
		words[i] = GetParam().word(i);
	// Copies the full size of the record, so kWords must cover at least that many bytes.
	memcpy(&before, words, sizeof before);
	// before stays untouched, as the reference for the fields that must pass through.
	v = before;
	apply_requested_mode(&v);
	EXPECT_REQUEST_OF(v, before);
}

// All ones sets every activate flag (test, deferred, forced, all consoles)
// and every sync and vmode flag; the distinct words catch a field written
// from its neighbour; zero catches a value that is never written at all.
INSTANTIATE_TEST_SUITE_P(Fills, ApplyRequestedMode,
    testing::Values(
	Fill{ .name = "zero", .word = [](size_t) -> uint32_t { return 0; } },
	Fill{ .name = "all_ones", .word = [](size_t) -> uint32_t { return UINT32_MAX; } },
	Fill{ .name = "distinct", .word = [](size_t i) -> uint32_t {
		// Word 3 becomes 0x5a000003, so a misplaced value shows which word it came from.
		return 0x5a000000u + static_cast<uint32_t>(i); } }),
    [](const testing::TestParamInfo<Fill> &i) { return std::string(i.param.name); });

// A nonzero msb_right and rotate must survive as well as the offsets.
TEST(ApplyRequestedMode, KeepsAPannedConsolesOffsets)
{
	fb_var_screeninfo v{};
	v.xoffset = 8;
	v.yoffset = 768;
	v.red.msb_right = 1;
	v.rotate = FB_ROTATE_CW;
	apply_requested_mode(&v);
	EXPECT_EQ(v.xoffset, 8u);
	EXPECT_EQ(v.yoffset, 768u);
	EXPECT_EQ(v.red.msb_right, 1u);
	EXPECT_EQ(v.rotate, static_cast<uint32_t>(FB_ROTATE_CW));
}

struct MatchCase {
	const char *name;
	void (*tweak)(fb_var_screeninfo &);
	bool matches;
};

// Rows that match alter timings, flags, colour layout or virtual size; those that don't alter
// xres, yres or bits_per_pixel. Width and height are each changed alone, so checking one of them
// is not enough.
const MatchCase kMatchCases[] = {
	{ .name = "as_requested", .tweak = [](fb_var_screeninfo &) {}, .matches = true },
	{ .name = "clock_and_margins_rounded", .tweak = [](fb_var_screeninfo &v) {
		v.pixclock = 15384; v.left_margin = 152; v.right_margin = 32;
		v.upper_margin = 30; v.lower_margin = 2;
		v.hsync_len = 128; v.vsync_len = 5; }, .matches = true },
	{ .name = "sync_vmode_and_layout_differ", .tweak = [](fb_var_screeninfo &v) {
		v.sync = FB_SYNC_HOR_HIGH_ACT | FB_SYNC_VERT_HIGH_ACT;
		v.vmode = FB_VMODE_INTERLACED;
		v.red.offset = 0; v.blue.offset = 16; v.transp.length = 0; }, .matches = true },
	{ .name = "larger_virtual_size", .tweak = [](fb_var_screeninfo &v) {
		v.xres_virtual = 2048; v.yres_virtual = 1536; }, .matches = true },
	{ .name = "depth_16", .tweak = [](fb_var_screeninfo &v) { v.bits_per_pixel = 16; },
	    .matches = false },
	{ .name = "depth_24", .tweak = [](fb_var_screeninfo &v) { v.bits_per_pixel = 24; },
	    .matches = false },
	{ .name = "depth_8", .tweak = [](fb_var_screeninfo &v) { v.bits_per_pixel = 8; },
	    .matches = false },
	{ .name = "width_differs", .tweak = [](fb_var_screeninfo &v) { v.xres = 800; },
	    .matches = false },
	{ .name = "height_differs", .tweak = [](fb_var_screeninfo &v) { v.yres = 600; },
	    .matches = false },
	{ .name = "other_size_same_virtual", .tweak = [](fb_var_screeninfo &v) {
		v.xres = 800; v.yres = 600; }, .matches = false },
	{ .name = "zeroed", .tweak = [](fb_var_screeninfo &v) { v = fb_var_screeninfo{}; }, .matches = false },
};

void PrintTo(const MatchCase &c, std::ostream *os)
{
	*os << c.name;
}

class ModeMatchesRequest : public testing::TestWithParam<MatchCase> {};

TEST_P(ModeMatchesRequest, JudgesResolutionAndDepthOnly)
{
	fb_var_screeninfo v{};
	// Must come before the tweak, which changes single fields of a granted request; the zeroed row
	// then wipes it all.
	apply_requested_mode(&v);
	GetParam().tweak(v);
	EXPECT_EQ(mode_matches_request(&v), GetParam().matches);
}

// The names are used as they stand, with no index, so each row needs a unique one made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Records, ModeMatchesRequest,
    testing::ValuesIn(kMatchCases),
    [](const testing::TestParamInfo<MatchCase> &i) { return std::string(i.param.name); });

} // namespace
