// Usage: fbdraw [WIDTH HEIGHT BPP]
//        fbdraw --ppm WIDTH HEIGHT BPP
// Draws the screen check's test card on /dev/fb0: a WIDTH x HEIGHT picture
// at BPP bits per pixel, or one in the mode in force when none is given,
// with the driver's colour layout, line length and panning, then prints
// "card WIDTHxHEIGHT CRC LENGTH": cksum's CRC and length of the card as
// QEMU's screendump holds it, 3 bytes a pixel, red, green and blue.  With
// --ppm it writes that picture as a PPM file on standard output instead,
// and touches no device.
//
// The card is a one-pixel white frame at the edges, bars of red, green and
// blue in that order, each labelled with its name, and the mode written
// above them.  It uses the colours whose channels are each off or full on,
// which every depth shows exactly.  The text console is put in graphics mode
// first, or its cursor would draw over the picture.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <linux/fb.h>
#include <linux/kd.h>

// Colours by their bits: bit 0 red, bit 1 green, bit 2 blue.
enum { BLACK = 0, RED = 1, GREEN = 2, BLUE = 4, WHITE = 7 };

// A 5 x 7 font of the characters the card writes, a row a byte, the
// leftmost pixel in bit 4.
struct glyph {
	char c;
	uint8_t rows[7];
};
static const glyph font[] = {
	{'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}},
	{'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
	{'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}},
	{'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
	{'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}},
	{'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
	{'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}},
	{'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
	{'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}},
	{'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
	{'B', {0x1e, 0x11, 0x11, 0x1e, 0x11, 0x11, 0x1e}},
	{'D', {0x1c, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1c}},
	{'E', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x1f}},
	{'G', {0x0e, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0f}},
	{'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1f}},
	{'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
	{'R', {0x1e, 0x11, 0x11, 0x1e, 0x14, 0x12, 0x11}},
	{'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e}},
	{'b', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1e}},
	{'p', {0x00, 0x1e, 0x11, 0x11, 0x1e, 0x10, 0x10}},
	{'x', {0x00, 0x00, 0x11, 0x0a, 0x04, 0x0a, 0x11}},
};

// The C library alone is linked, for the musl build as well: no C++
// library.
struct card {
	unsigned w, h;
	uint8_t *px; // colours, a byte a pixel, line by line
};

static void fill(card &c, unsigned x0, unsigned y0, unsigned x1, unsigned y1, uint8_t colour)
{
	for (unsigned y = y0; y < y1 && y < c.h; y++)
		for (unsigned x = x0; x < x1 && x < c.w; x++)
			c.px[size_t(y) * c.w + x] = colour;
}

// Writes s centred on column cx with its top at row y, each font pixel a
// square of scale pixels, a column of space between characters.
static void text(card &c, const char *s, unsigned cx, unsigned y, unsigned scale, uint8_t colour)
{
	unsigned width = unsigned(strlen(s)) * 6 * scale - scale;
	unsigned x = cx > width / 2 ? cx - width / 2 : 0;
	for (; *s; s++, x += 6 * scale) {
		for (const glyph &g : font) {
			if (g.c != *s)
				continue;
			for (unsigned r = 0; r < 7; r++)
				for (unsigned b = 0; b < 5; b++)
					if (g.rows[r] & (0x10 >> b))
						fill(c, x + b * scale, y + r * scale,
						     x + (b + 1) * scale, y + (r + 1) * scale, colour);
		}
	}
}

static card draw_card(unsigned w, unsigned h, unsigned bpp)
{
	card c{w, h, static_cast<uint8_t *>(calloc(size_t(w) * h, 1))};
	if (!c.px) {
		perror("fbdraw");
		exit(1);
	}
	unsigned scale = w / 160 > 1 ? w / 160 : 1;
	char mode[64];
	snprintf(mode, sizeof mode, "%ux%u %ubpp", w, h, bpp);
	text(c, mode, w / 2, h / 8, scale, WHITE);

	static const struct {
		const char *name;
		uint8_t colour;
	} bars[] = {{"RED", RED}, {"GREEN", GREEN}, {"BLUE", BLUE}};
	unsigned left = w / 8, bar = (w - 2 * left) / 3, top = h / 4, bottom = h * 3 / 4;
	for (unsigned i = 0; i < 3; i++) {
		unsigned x = left + i * bar;
		fill(c, x, top, x + bar, bottom, bars[i].colour);
		text(c, bars[i].name, x + bar / 2, bottom + h / 24, scale, WHITE);
	}

	fill(c, 0, 0, w, 1, WHITE);
	fill(c, 0, h - 1, w, h, WHITE);
	fill(c, 0, 0, 1, h, WHITE);
	fill(c, w - 1, 0, w, h, WHITE);
	return c;
}

// Pixel i of the card as QEMU's screendump holds it: red, green, blue.
static void rgb(const card &c, size_t i, uint8_t out[3])
{
	out[0] = c.px[i] & RED ? 255 : 0;
	out[1] = c.px[i] & GREEN ? 255 : 0;
	out[2] = c.px[i] & BLUE ? 255 : 0;
}

// POSIX cksum's CRC: the polynomial 0x04c11db7, most significant bit
// first, over the data, then its length, least significant byte first,
// then inverted.
static uint32_t crc_add(uint32_t crc, uint8_t byte)
{
	crc ^= uint32_t(byte) << 24;
	for (int i = 0; i < 8; i++)
		crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
	return crc;
}

static uint32_t cksum(const card &c, size_t *length)
{
	uint32_t crc = 0;
	size_t n = size_t(c.w) * c.h;
	for (size_t i = 0; i < n; i++) {
		uint8_t p[3];
		rgb(c, i, p);
		for (uint8_t byte : p)
			crc = crc_add(crc, byte);
	}
	*length = n * 3;
	for (size_t l = *length; l; l >>= 8)
		crc = crc_add(crc, uint8_t(l & 0xff));
	return ~crc;
}

static int fail(const char *step)
{
	perror(step);
	return 1;
}

// Full intensity of a colour channel, placed as the driver lays it out.
static uint32_t channel(const struct fb_bitfield &f, bool on)
{
	if (!on || f.length == 0)
		return 0;
	return ((1u << f.length) - 1) << f.offset;
}

static unsigned number(const char *s)
{
	return static_cast<unsigned>(strtoul(s, nullptr, 10));
}

int main(int argc, char **argv)
{
	struct fb_var_screeninfo v;
	struct fb_fix_screeninfo f;
	int fd, tty;

	if (argc == 5 && strcmp(argv[1], "--ppm") == 0) {
		card c = draw_card(number(argv[2]), number(argv[3]), number(argv[4]));
		printf("P6\n%u %u\n255\n", c.w, c.h);
		for (size_t i = 0; i < size_t(c.w) * c.h; i++) {
			uint8_t p[3];
			rgb(c, i, p);
			fwrite(p, 1, 3, stdout);
		}
		return fflush(stdout) == 0 ? 0 : fail("standard output");
	}
	if (argc != 1 && argc != 4) {
		fputs("usage: fbdraw [WIDTH HEIGHT BPP]\n       fbdraw --ppm WIDTH HEIGHT BPP\n", stderr);
		return 2;
	}
	if ((tty = open("/dev/tty0", O_RDWR)) < 0)
		return fail("open /dev/tty0");
	if (ioctl(tty, KDSETMODE, KD_GRAPHICS) != 0)
		return fail("KDSETMODE");
	if ((fd = open("/dev/fb0", O_RDWR)) < 0)
		return fail("open /dev/fb0");
	if (ioctl(fd, FBIOGET_VSCREENINFO, &v) != 0)
		return fail("FBIOGET_VSCREENINFO");
	if (ioctl(fd, FBIOGET_FSCREENINFO, &f) != 0)
		return fail("FBIOGET_FSCREENINFO");
	unsigned width = v.xres, height = v.yres, bpp = v.bits_per_pixel;
	if (argc == 4) {
		width = number(argv[1]);
		height = number(argv[2]);
		bpp = number(argv[3]);
	}
	if ((f.visual != FB_VISUAL_TRUECOLOR && f.visual != FB_VISUAL_DIRECTCOLOR) ||
	    (bpp != 16 && bpp != 32)) {
		fprintf(stderr, "fbdraw: no true or direct colour at 16 or 32 bpp (visual %u, %u bpp)\n",
			f.visual, bpp);
		return 1;
	}
	// A direct colour pixel's channels index the driver's colour map,
	// which the text console may have left anything in: a straight ramp.
	if (f.visual == FB_VISUAL_DIRECTCOLOR) {
		static uint16_t ramp[256];
		struct fb_cmap map = {0, 256, ramp, ramp, ramp, nullptr};
		for (unsigned i = 0; i < 256; i++)
			ramp[i] = static_cast<uint16_t>(i * 0xffff / 255);
		if (ioctl(fd, FBIOPUTCMAP, &map) != 0)
			return fail("FBIOPUTCMAP");
	}
	unsigned bytes = bpp / 8;
	size_t start = size_t(v.yoffset) * f.line_length + size_t(v.xoffset) * bytes;
	if (start + size_t(height - 1) * f.line_length + size_t(width) * bytes > f.smem_len) {
		fprintf(stderr, "fbdraw: %ux%u at %u bpp does not fit in %u bytes\n",
			width, height, bpp, f.smem_len);
		return 1;
	}
	void *mem = mmap(nullptr, f.smem_len, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (mem == MAP_FAILED)
		return fail("mmap /dev/fb0");

	uint32_t colours[8];
	for (unsigned k = 0; k < 8; k++)
		colours[k] = channel(v.red, k & RED) | channel(v.green, k & GREEN) |
			     channel(v.blue, k & BLUE);
	card c = draw_card(width, height, bpp);
	for (unsigned y = 0; y < height; y++) {
		uint8_t *line = static_cast<uint8_t *>(mem) + start + size_t(y) * f.line_length;
		for (unsigned x = 0; x < width; x++) {
			uint32_t p = colours[c.px[size_t(y) * width + x]];
			if (bytes == 4) {
				memcpy(line + size_t(x) * 4, &p, 4);
			} else {
				uint16_t h = static_cast<uint16_t>(p);
				memcpy(line + size_t(x) * 2, &h, 2);
			}
		}
	}
	size_t length;
	uint32_t crc = cksum(c, &length);
	printf("card %ux%u %u %zu\n", width, height, crc, length);
	return 0;
}
