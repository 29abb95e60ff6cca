#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/fb.h>

#include "fb.h"
#include "mode.h"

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
	if (!put_and_read(fd, &want, &got, "FBIOPUT_VSCREENINFO", "FBIOGET_VSCREENINFO 2"))
		return 1;

	print_mode("qorm", &got);
	if (mode_matches_request(&got)) {
		close(fd);
		return 0;
	}
	print_not_as_requested("qorm");
	return 2;
}
