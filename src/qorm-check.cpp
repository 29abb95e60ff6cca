/*
 * qorm-check: asks the driver of /dev/fb0 whether it would grant qorm's
 * mode, without putting it in force, answers as qorm would, and on a
 * refusal names the driver, its kind and the fix, or why there is no
 * /dev/fb0 to ask.
 */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/fb.h>

#include "check.h"
#include "explain.h"
#include "fb.h"
#include "mode.h"

/* A driver that rewrites activate in its check has the core put the
 * tested mode in force: the mode before it goes back.  False, told on
 * stderr, where it does not. */
static bool restore(int fd, const struct fb_var_screeninfo *before)
{
	struct fb_var_screeninfo back = *before, now;

	back.activate = FB_ACTIVATE_NOW;
	if (!put_and_read(fd, &back, &now, "FBIOPUT_VSCREENINFO restore",
	    "FBIOGET_VSCREENINFO restore"))
		return false;
	if (!same_mode(before, &now)) {
		fprintf(stderr, "restore: %ux%u bpp=%u is in force, not %ux%u bpp=%u as before the test\n",
		    now.xres, now.yres, now.bits_per_pixel,
		    before->xres, before->yres, before->bits_per_pixel);
		return false;
	}
	return true;
}

int main()
{
	struct fb_var_screeninfo before, test, now;
	/* The folder the system's files are read under: its tests hand in a
	 * fixture tree. */
	const char *root = getenv("QORM_CHECK_ROOT");
	int fd, status, e;

	if (!root)
		root = "";
	/* A reader that went away must not change the exit status. */
	signal(SIGPIPE, SIG_IGN);
	fd = open_device();
	if (fd < 0) {
		e = errno;
		perror("open /dev/fb0");
		if (e == ENOENT)
			explain_no_device(root);
		else if (e == EACCES || e == EPERM)
			explain_no_permission(root);
		return 1;
	}

	if (ioctl(fd, FBIOGET_VSCREENINFO, &before) != 0) {
		perror("FBIOGET_VSCREENINFO");
		explain_driver(root, fd, nullptr, false);
		return 1;
	}
	test = before;
	apply_requested_mode(&test);
	test.activate = FB_ACTIVATE_TEST;
	if (!put_and_read(fd, &test, &now, "FBIOPUT_VSCREENINFO", "FBIOGET_VSCREENINFO 2")) {
		explain_driver(root, fd, &before, false);
		return 1;
	}
	bool applied = !same_mode(&before, &now);
	if (applied && !restore(fd, &before)) {
		explain_driver(root, fd, &before, true);
		return 1;
	}

	print_mode(PROG, &test);
	status = mode_matches_request(&test) ? 0 : 2;
	if (status == 2)
		print_not_as_requested(PROG);
	if (applied)
		printf(PROG ": %s: it set the mode on the test, and %ux%u bpp=%u is back\n",
		    cause_heading[APPLIES_TEST], before.xres, before.yres, before.bits_per_pixel);
	if (status == 2)
		explain_driver(root, fd, &before, false);
	explain_mode_lasts(root, fd, status == 0, before.bits_per_pixel);
	close(fd);
	return status;
}
