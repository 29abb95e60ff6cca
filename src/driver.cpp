/* The driver behind /dev/fb0: its kind, what that kind does with a mode,
 * and the fix; and what will change the mode qorm sets there. */
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

#include <linux/fb.h>

#include "check.h"
#include "explain.h"
#include "files.h"

/* The fbdev emulation of DRM registers fb0 on the DRM device's parent,
 * whose drm folder holds the card; the firmware's, the boot loader's and
 * the virtual framebuffer are platform devices without one. */
static enum fb_sysfs fb0_sysfs(const char *root)
{
	if (exists(root, "/sys/class/graphics/fb0/device/drm"))
		return SYSFS_DRM;
	if (exists(root, "/sys/class/graphics/fb0/device"))
		return SYSFS_NO_DRM;
	return SYSFS_SILENT;
}

/* fb0's name as the driver gives it, or as sysfs does. */
static bool fb0_name(const char *root, int fd, char *id, size_t size)
{
	struct fb_fix_screeninfo fix;

	if (ioctl(fd, FBIOGET_FSCREENINFO, &fix) != 0)
		return read_line(root, "/sys/class/graphics/fb0/name", id, size);
	/* Not ended by a zero where the name takes all of it. */
	copy(id, size < sizeof fix.id + 1 ? size : sizeof fix.id + 1, fix.id);
	return true;
}

/* A firmware's framebuffer lasts until the display's own driver loads:
 * the fix of its kind is none where one will. */
static bool replaced(const char *root, const struct fb_kind *f)
{
	char dev[256], modalias[256];

	return f->firmware && boot_vga(root, dev, sizeof dev, modalias, sizeof modalias) &&
	    explain_native_driver(root, f->module, dev, modalias);
}

void explain_driver(const char *root, int fd, const struct fb_var_screeninfo *before,
    bool restore_failed)
{
	char id[sizeof fb_fix_screeninfo::id + 1], driver[256], dev[256], of[600] = "";
	char remedy[256];

	if (!fb0_name(root, fd, id, sizeof id))
		return;
	if (link_name(root, "/sys/class/graphics/fb0/device/driver", driver, sizeof driver)) {
		if (!link_name(root, "/sys/class/graphics/fb0/device", dev, sizeof dev))
			snprintf(dev, sizeof dev, "?");
		snprintf(of, sizeof of, ", of %s on %s", driver, dev);
	}

	const struct fb_kind *f = fb0_kind(id, fb0_sysfs(root));
	const char *does = restore_failed ? "put the mode it tested in force" : f->does;
	if (f->module)
		printf(PROG ": %s: fb0 is %s (%s)%s, which %s\n", f->heading, id, f->module, of, does);
	else
		printf(PROG ": %s: fb0 is %s%s, which %s\n", f->heading, id, of, does);
	if (restore_failed) {
		printf(PROG ": %s: the mode it tested may be in force; qorm would set it all the same, and a reboot brings back the one before\n",
		    cause_heading[APPLIES_TEST]);
		return;
	}
	if (replaced(root, f))
		return;
	/* vfb makes room for the pan offset, which qorm keeps. */
	unsigned long need = 1024UL * 4 * (768UL + (before ? before->yoffset : 0));
	snprintf(remedy, sizeof remedy, f->remedy, need, need);
	printf(PROG ": %s: %s\n", f->heading, remedy);
}

static bool plymouth_installed(const char *root)
{
	return exists(root, "/usr/sbin/plymouthd") || exists(root, "/sbin/plymouthd") ||
	    exists(root, "/etc/plymouth/plymouthd.conf");
}

/* plymouth draws on fbdev only in FB_VISUAL_TRUECOLOR: it tries 32, 24
 * and 16 bpp until one is, and leaves fb0 at the last it tried.  The
 * visual is the mode's in force, qorm's test giving none: at 8 bpp or
 * less it tells nothing of those depths. */
static void explain_splash(const char *root, int fd, unsigned bpp)
{
	char cmdline[4096], number[32];
	struct fb_fix_screeninfo fix;

	if (bpp <= 8 || !read_line(root, "/proc/cmdline", cmdline, sizeof cmdline) || !splash_on(cmdline) ||
	    !plymouth_installed(root) || ioctl(fd, FBIOGET_FSCREENINFO, &fix) != 0 ||
	    fix.visual == FB_VISUAL_TRUECOLOR)
		return;
	const char *visual = visual_name(fix.visual);
	if (!visual) {
		snprintf(number, sizeof number, "visual %u", fix.visual);
		visual = number;
	}
	printf(PROG ": %s: the kernel's command line has splash, plymouth is installed, and fb0's "
	    "visual is %s, not FB_VISUAL_TRUECOLOR, the one plymouth draws on: after its device "
	    "timeout the splash sets a depth of its own on fb0 (Debian 12's leaves it at 16 bpp), "
	    "and qorm's mode does not last\n", cause_heading[SPLASH], visual);
	printf(PROG ": %s: run qorm after the splash has quit, as qorm.service does; with qorm in "
	    "the initramfs alone (QORM=y), enable qorm.service too, or remove splash from the "
	    "kernel's command line\n", cause_heading[SPLASH]);
}

/* Asks the driver for fb0's name only where a boot VGA device could have
 * a driver of its own. */
void explain_mode_lasts(const char *root, int fd, bool granted, unsigned bpp)
{
	char id[sizeof fb_fix_screeninfo::id + 1], dev[256], modalias[256];

	if (granted && boot_vga(root, dev, sizeof dev, modalias, sizeof modalias) &&
	    fb0_name(root, fd, id, sizeof id)) {
		const struct fb_kind *f = fb0_kind(id, fb0_sysfs(root));
		if (f->firmware)
			explain_native_driver(root, f->module, dev, modalias);
	}
	explain_splash(root, fd, bpp);
}
