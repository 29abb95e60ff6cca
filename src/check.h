#ifndef QORM_CHECK_H
#define QORM_CHECK_H

#include <stddef.h>

#include <linux/fb.h>

/*
 * qorm-check's explanations each begin with the heading of the section of
 * docs/drivers.md that explains them, so that a user can look them up.
 */

/* How fb0's name, fix.id, tells a kind of driver. */
enum name_rule {
	NAME_IS,        /* the name itself */
	NAME_ENDS,      /* a name that ends in it, or in its first two letters
	                 * or more where the name fills fix.id */
	NAME_ANY,       /* every other name */
};

/* A kind of driver behind /dev/fb0: how its name tells it, the module
 * that makes it where one name does, what it does with the mode it is
 * asked for, and the fix.  The virtual framebuffer's fix names the
 * memory the mode needs, twice.  A firmware's framebuffer, or a boot
 * loader's, gives way to the display's own driver once that loads. */
struct fb_kind {
	const char *heading;
	enum name_rule rule;
	const char *name, *module, *does, *remedy;
	bool firmware;
};

/* The kinds: DRM's emulation first, as sysfs tells it too; last, and
 * ending the table, the one of every other name (NAME_ANY). */
extern const struct fb_kind fb_kinds[];

/* The kind told by the name the driver gives fb0, fix.id. */
const struct fb_kind *driver_kind(const char *id);

/* The explanations other than a driver's kind, each printed under its
 * heading by the function of its subject (explain.h). */
enum cause {
	APPLIES_TEST,
	NO_DRIVER,
	DRM_NO_FB,
	DENY_LIST,
	CMDLINE,
	NO_NODE,
	NO_FB_KERNEL,
	PERMISSION,
	UDEV_PENDING,
	NATIVE_DRIVER,
	SPLASH,
	CAUSES,
};

extern const char *const cause_heading[CAUSES];

/* What sysfs says of fb0's device: nothing, where fb0 has no device link
 * there; a device without a DRM card; or one with, whose DRM driver's
 * emulation fb0 is. */
enum fb_sysfs {
	SYSFS_SILENT,
	SYSFS_NO_DRM,
	SYSFS_DRM,
};

/* The kind told by sysfs first, and by fb0's name where sysfs says
 * nothing or rules out DRM alone. */
const struct fb_kind *fb0_kind(const char *id, enum fb_sysfs sysfs);

/* Whether two records hold the same mode; the pan offsets, which the
 * console moves, and the activation flags are not part of it. */
bool same_mode(const struct fb_var_screeninfo *a, const struct fb_var_screeninfo *b);

/*
 * The words of a kernel command line that turn framebuffers off
 * (nomodeset, video=off, video=NAME:off, a DRM helper's emulation off),
 * copied into out separated by spaces.  Returns how many there were.
 */
int fb_off_words(const char *cmdline, char *out, size_t size);

/* Whether a kernel command line asks for a splash: splash (or splash=...),
 * unless a later nosplash or plymouth.enable=0 takes it back. */
bool splash_on(const char *cmdline);

/* Whether a kernel command line's module_blacklist= names a module, which
 * the kernel then refuses to load, whoever asks. */
bool kernel_refuses(const char *cmdline, const char *module);

/* The name <linux/fb.h> gives a visual, FB_VISUAL_DIRECTCOLOR, or NULL. */
const char *visual_name(unsigned visual);

/* The option a line of a kernel configuration leaves unset among those a
 * framebuffer device needs, or NULL. */
const char *fb_option_unset(const char *line);

#endif
