// Usage: fbpan LINES
// Pans /dev/fb0 down by LINES lines, as a text console scrolled by panning
// leaves it, first growing the virtual height when it cannot hold them.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>

#include <linux/fb.h>

static int fail(const char *step)
{
	perror(step);
	return 1;
}

int main(int argc, char **argv)
{
	struct fb_var_screeninfo v;
	unsigned long lines;
	char *end;
	int fd;

	if (argc != 2 || (lines = strtoul(argv[1], &end, 10)) == 0 || *end ||
	    lines > 65536) {
		fputs("usage: fbpan LINES\n", stderr);
		return 2;
	}
	if ((fd = open("/dev/fb0", O_RDWR)) < 0)
		return fail("open /dev/fb0");
	if (ioctl(fd, FBIOGET_VSCREENINFO, &v) != 0)
		return fail("FBIOGET_VSCREENINFO");
	if (v.yres_virtual < v.yres + lines) {
		v.yres_virtual = v.yres + static_cast<unsigned>(lines);
		if (ioctl(fd, FBIOPUT_VSCREENINFO, &v) != 0)
			return fail("FBIOPUT_VSCREENINFO");
	}
	v.xoffset = 0;
	v.yoffset = static_cast<unsigned>(lines);
	if (ioctl(fd, FBIOPAN_DISPLAY, &v) != 0)
		return fail("FBIOPAN_DISPLAY");
	// Panning succeeds on some drivers without moving: only a fresh read
	// tells.
	if (ioctl(fd, FBIOGET_VSCREENINFO, &v) != 0)
		return fail("FBIOGET_VSCREENINFO");
	if (v.yoffset != lines) {
		fprintf(stderr, "fbpan: yoffset is %u, not %lu\n", v.yoffset, lines);
		return 1;
	}
	return 0;
}
