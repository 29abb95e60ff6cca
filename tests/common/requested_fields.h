#ifndef QORM_TESTS_REQUESTED_FIELDS_H
#define QORM_TESTS_REQUESTED_FIELDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <linux/fb.h>

// The mode qorm asks for, written out independently of the program so that
// the tests hold it to the table rather than to itself.  Every field of the
// record is a 32-bit word, so a record is checked as an array of words and
// no field, reserved ones included, escapes the check.
namespace requested {

constexpr size_t kWords = sizeof(fb_var_screeninfo) / sizeof(uint32_t);
static_assert(sizeof(fb_var_screeninfo) % sizeof(uint32_t) == 0);

struct Field {
	const char *name;
	size_t offset;
	uint32_t value;
};

#define QORM_FIELD(f, v) { #f, offsetof(fb_var_screeninfo, f), v }
inline const Field kFields[] = {
	QORM_FIELD(xres, 1024), QORM_FIELD(yres, 768),
	QORM_FIELD(xres_virtual, 1024), QORM_FIELD(yres_virtual, 768),
	QORM_FIELD(bits_per_pixel, 32),
	QORM_FIELD(red.offset, 16), QORM_FIELD(red.length, 8),
	QORM_FIELD(green.offset, 8), QORM_FIELD(green.length, 8),
	QORM_FIELD(blue.offset, 0), QORM_FIELD(blue.length, 8),
	QORM_FIELD(transp.offset, 24), QORM_FIELD(transp.length, 8),
	QORM_FIELD(activate, 0),
	QORM_FIELD(pixclock, 15385),
	QORM_FIELD(left_margin, 160), QORM_FIELD(right_margin, 24),
	QORM_FIELD(upper_margin, 29), QORM_FIELD(lower_margin, 3),
	QORM_FIELD(hsync_len, 136), QORM_FIELD(vsync_len, 6),
	QORM_FIELD(sync, 0), QORM_FIELD(vmode, 0),
};
#undef QORM_FIELD

inline uint32_t word(const fb_var_screeninfo &v, size_t i)
{
	uint32_t w;
	memcpy(&w, reinterpret_cast<const char *>(&v) + i * sizeof w, sizeof w);
	return w;
}

inline const Field *field_at(size_t i)
{
	for (const Field &f : kFields)
		if (f.offset == i * sizeof(uint32_t))
			return &f;
	return nullptr;
}

} // namespace requested

// Checks that `request` holds every requested value and, everywhere else,
// exactly what `reported` held.  Use inside a GoogleTest test.
#define EXPECT_REQUEST_OF(request, reported)                                       \
	for (size_t qorm_i = 0; qorm_i < requested::kWords; qorm_i++) {            \
		const requested::Field *qorm_f = requested::field_at(qorm_i);      \
		if (qorm_f)                                                        \
			EXPECT_EQ(requested::word(request, qorm_i), qorm_f->value) \
			    << qorm_f->name;                                       \
		else                                                               \
			EXPECT_EQ(requested::word(request, qorm_i),                \
			    requested::word(reported, qorm_i))                     \
			    << "pass-through word " << qorm_i;                     \
	}

#endif
