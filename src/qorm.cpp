#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/fb.h>

#include "mode.h"

/*
 * Started with a standard stream closed, the device would take its number
 * and our lines would be written into the framebuffer.  Open it again until
 * it lands above the standard streams, then leave their slots closed as the
 * caller had them.
 */
static int open_device(void)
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

int main()
{
	struct fb_var_screeninfo want, got;
	int fd;

	/* A reader that went away must not change the exit status, whichever
	 * line it would have read. */
	signal(SIGPIPE, SIG_IGN);
	fd = open_device();
	if (fd < 0) {
		perror("open /dev/fb0");
		return 1;
	}

	if (ioctl(fd, FBIOGET_VSCREENINFO, &want) != 0) {
		perror("FBIOGET_VSCREENINFO");
		return 1;
	}
	apply_requested_mode(&want);
	if (ioctl(fd, FBIOPUT_VSCREENINFO, &want) != 0) {
		perror("FBIOPUT_VSCREENINFO");
		return 1;
	}
	/* A driver adjusts the record it is handed to its liking; only a
	 * fresh read tells what is in force. */
	if (ioctl(fd, FBIOGET_VSCREENINFO, &got) != 0) {
		perror("FBIOGET_VSCREENINFO 2");
		return 1;
	}

	printf("qorm: %ux%u bpp=%u pix=%u L=%u R=%u U=%u D=%u hs=%u vs=%u\n",
	    got.xres, got.yres, got.bits_per_pixel, got.pixclock,
	    got.left_margin, got.right_margin, got.upper_margin,
	    got.lower_margin, got.hsync_len, got.vsync_len);
	if (mode_matches_request(&got)) {
		close(fd);
		return 0;
	}
	puts("qorm: WARNING mode not as requested");
	return 2;
}
