// Usage: fbvar
// Prints the whole variable record of /dev/fb0 (struct fb_var_screeninfo)
// as its driver holds it, one field a line by its <linux/fb.h> name, so
// that two readings show whether anything changed the mode between them.
#include <fcntl.h>
#include <stdio.h>
#include <sys/ioctl.h>

#include <linux/fb.h>

static int fail(const char *step)
{
	perror(step);
	return 1;
}

static void bitfield(const char *name, const struct fb_bitfield *b)
{
	printf("%s %u %u %u\n", name, b->offset, b->length, b->msb_right);
}

int main()
{
	struct fb_var_screeninfo v;
	int fd;

	if ((fd = open("/dev/fb0", O_RDONLY)) < 0)
		return fail("open /dev/fb0");
	if (ioctl(fd, FBIOGET_VSCREENINFO, &v) != 0)
		return fail("FBIOGET_VSCREENINFO");
	printf("xres %u\nyres %u\nxres_virtual %u\nyres_virtual %u\n",
	       v.xres, v.yres, v.xres_virtual, v.yres_virtual);
	printf("xoffset %u\nyoffset %u\nbits_per_pixel %u\ngrayscale %u\n",
	       v.xoffset, v.yoffset, v.bits_per_pixel, v.grayscale);
	bitfield("red", &v.red);
	bitfield("green", &v.green);
	bitfield("blue", &v.blue);
	bitfield("transp", &v.transp);
	printf("nonstd %u\nactivate %u\nheight %u\nwidth %u\naccel_flags %u\n",
	       v.nonstd, v.activate, v.height, v.width, v.accel_flags);
	printf("pixclock %u\nleft_margin %u\nright_margin %u\nupper_margin %u\n",
	       v.pixclock, v.left_margin, v.right_margin, v.upper_margin);
	printf("lower_margin %u\nhsync_len %u\nvsync_len %u\nsync %u\nvmode %u\n",
	       v.lower_margin, v.hsync_len, v.vsync_len, v.sync, v.vmode);
	printf("rotate %u\ncolorspace %u\n", v.rotate, v.colorspace);
	for (unsigned i = 0; i < sizeof v.reserved / sizeof *v.reserved; i++)
		printf("reserved[%u] %u\n", i, v.reserved[i]);
	return 0;
}
