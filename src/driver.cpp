/* The driver behind /dev/fb0: its kind, what that kind does with a mode,
 * and the fix. */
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
	/* vfb makes room for the pan offset, which qorm keeps. */
	unsigned long need = 1024UL * 4 * (768UL + (before ? before->yoffset : 0));
	snprintf(remedy, sizeof remedy, f->remedy, need, need);
	printf(PROG ": %s: %s\n", f->heading, remedy);
}
