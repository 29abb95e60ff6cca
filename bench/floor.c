/*
 * The floor: the calls qorm makes, written as plainly as C allows, built
 * the same way as qorm.  What qorm costs beyond this is its own.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/fb.h>

int main(void)
{
	struct fb_var_screeninfo v, r;
	int low[3], n = 0, fd, e;

	/* With the signal ignored, a write to a closed pipe fails with EPIPE instead of killing the
	   process, so the exit status still tells about the mode. */
	signal(SIGPIPE, SIG_IGN);
	/* Only descriptors 0 to 2 are kept in low, so three slots are enough. With stdout alone
	   closed, the first open gives 1 and the next one above 2. */
	while ((fd = open("/dev/fb0", O_RDWR)) >= 0 && fd <= STDERR_FILENO)
		low[n++] = fd;
	/* A close may change errno, and perror below must report the error from open. */
	e = errno;
	while (n > 0)
		close(low[--n]);
	errno = e;
	if (fd < 0) {
		perror("open /dev/fb0");
		return 1;
	}
	/* Fields not assigned below, such as rotate and the pan offsets, go back to the driver with
	   the values read here. */
	if (ioctl(fd, FBIOGET_VSCREENINFO, &v) != 0) {
		perror("FBIOGET_VSCREENINFO");
		return 1;
	}
	v.xres = v.xres_virtual = 1024;
	v.yres = v.yres_virtual = 768;
	v.bits_per_pixel = 32;
	v.red.offset = 16;
	v.green.offset = 8;
	v.blue.offset = 0;
	v.transp.offset = 24;
	v.red.length = v.green.length = v.blue.length = v.transp.length = 8;
	v.activate = FB_ACTIVATE_NOW;
	v.pixclock = 15385;
	v.left_margin = 160;
	v.right_margin = 24;
	v.upper_margin = 29;
	v.lower_margin = 3;
	v.hsync_len = 136;
	v.vsync_len = 6;
	v.sync = 0;
	v.vmode = FB_VMODE_NONINTERLACED;
	if (ioctl(fd, FBIOPUT_VSCREENINFO, &v) != 0) {
		perror("FBIOPUT_VSCREENINFO");
		return 1;
	}
	if (ioctl(fd, FBIOGET_VSCREENINFO, &r) != 0) {
		perror("FBIOGET_VSCREENINFO 2");
		return 1;
	}
	printf("qorm: %ux%u bpp=%u pix=%u L=%u R=%u U=%u D=%u hs=%u vs=%u\n",
	    r.xres, r.yres, r.bits_per_pixel, r.pixclock, r.left_margin,
	    r.right_margin, r.upper_margin, r.lower_margin, r.hsync_len,
	    r.vsync_len);
	if (r.bits_per_pixel == 32 && r.xres == 1024 && r.yres == 768) {
		close(fd);
		return 0;
	}
	puts("qorm: WARNING mode not as requested");
	return 2;
}
