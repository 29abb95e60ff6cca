// Usage: fbdraw [WIDTH HEIGHT BPP]
// Draws the screen check's pattern on /dev/fb0: a WIDTH x HEIGHT picture at
// BPP bits per pixel, or one in the mode in force when none is given, with
// the driver's colour layout, line length and panning.  Pixel (x, y) is
// colour ((x / 4 + y / 4) % 7) + 1, whose bits 0, 1 and 2 turn red, green
// and blue full on: colours every depth shows exactly.  The text console is
// put in graphics mode first, or its cursor would draw over the picture.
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

int main(int argc, char **argv)
{
	struct fb_var_screeninfo v;
	struct fb_fix_screeninfo f;
	int fd, tty;

	if (argc != 1 && argc != 4) {
		fputs("usage: fbdraw [WIDTH HEIGHT BPP]\n", stderr);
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
		width = static_cast<unsigned>(strtoul(argv[1], nullptr, 10));
		height = static_cast<unsigned>(strtoul(argv[2], nullptr, 10));
		bpp = static_cast<unsigned>(strtoul(argv[3], nullptr, 10));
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
		colours[k] = channel(v.red, k & 1) | channel(v.green, k & 2) |
			     channel(v.blue, k & 4);
	for (unsigned y = 0; y < height; y++) {
		uint8_t *line = static_cast<uint8_t *>(mem) + start + size_t(y) * f.line_length;
		for (unsigned x = 0; x < width; x++) {
			uint32_t c = colours[(x / 4 + y / 4) % 7 + 1];
			if (bytes == 4) {
				memcpy(line + size_t(x) * 4, &c, 4);
			} else {
				uint16_t h = static_cast<uint16_t>(c);
				memcpy(line + size_t(x) * 2, &h, 2);
			}
		}
	}
	return 0;
}
