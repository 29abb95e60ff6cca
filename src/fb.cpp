#include "fb.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

/*
 * Started with a standard stream closed, the device would take its number
 * and our lines would be written into the framebuffer.  Open it again until
 * it lands above the standard streams, then leave their slots closed as the
 * caller had them.
 */
int open_device(void)
{
	int low[STDERR_FILENO + 1];
	int fd, n = 0, e;

	while ((fd = open("/dev/fb0", O_RDWR)) >= 0 && fd <= STDERR_FILENO)
		low[n++] = fd;
	e = errno;
	while (n > 0)
		close(low[--n]);
	errno = e;
	return fd;
}

bool put_and_read(int fd, struct fb_var_screeninfo *v, struct fb_var_screeninfo *got,
    const char *put_label, const char *get_label)
{
	if (ioctl(fd, FBIOPUT_VSCREENINFO, v) != 0) {
		perror(put_label);
		return false;
	}
	if (ioctl(fd, FBIOGET_VSCREENINFO, got) != 0) {
		perror(get_label);
		return false;
	}
	return true;
}

void print_mode(const char *prog, const struct fb_var_screeninfo *v)
{
	printf("%s: %ux%u bpp=%u pix=%u L=%u R=%u U=%u D=%u hs=%u vs=%u\n",
	    prog, v->xres, v->yres, v->bits_per_pixel, v->pixclock,
	    v->left_margin, v->right_margin, v->upper_margin,
	    v->lower_margin, v->hsync_len, v->vsync_len);
}

void print_not_as_requested(const char *prog)
{
	printf("%s: WARNING mode not as requested\n", prog);
}
