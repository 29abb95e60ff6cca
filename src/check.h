#ifndef QORM_CHECK_H
#define QORM_CHECK_H

#include <stddef.h>

#include <linux/fb.h>

/*
 * qorm-check's explanations each begin with the heading of the section of
 * docs/drivers.md that explains them, so that a user can look them up.
 */
#define H_DRM "A DRM driver's framebuffer emulation"
#define H_FIRMWARE "The firmware's framebuffer"
#define H_BOOT_LOADER "The boot loader's framebuffer"
#define H_VIRTUAL "The virtual framebuffer"
#define H_HARDWARE "A hardware framebuffer driver"
#define H_APPLIES_TEST "A driver that sets the mode it is asked to test"
#define H_NO_DRIVER "No driver for the display"
#define H_DRM_NO_FB "A DRM driver without framebuffer emulation"
#define H_DENY_LIST "A framebuffer driver on a deny-list"
#define H_CMDLINE "Framebuffers turned off on the kernel's command line"
#define H_NO_NODE "A framebuffer with no device node"
#define H_NO_FB_KERNEL "A kernel without framebuffer devices"
#define H_PERMISSION "No permission to open /dev/fb0"

/* The kinds of driver behind /dev/fb0. */
enum fb_kind {
	KIND_DRM,
	KIND_VESA,       /* vesafb: the firmware's, set with vga= */
	KIND_EFI,        /* efifb: the firmware's, set by the EFI stub */
	KIND_SIMPLE,     /* simplefb: the boot loader's */
	KIND_VIRTUAL,    /* vfb */
	KIND_HARDWARE,
};

/* The kind told by the name the driver gives fb0, fix.id. */
enum fb_kind driver_kind(const char *id);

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
enum fb_kind fb0_kind(const char *id, enum fb_sysfs sysfs);

/* Whether two records hold the same mode; the pan offsets, which the
 * console moves, and the activation flags are not part of it. */
bool same_mode(const struct fb_var_screeninfo *a, const struct fb_var_screeninfo *b);

/*
 * The words of a kernel command line that turn framebuffers off
 * (nomodeset, video=off, video=NAME:off, a DRM helper's emulation off),
 * copied into out separated by spaces.  Returns how many there were.
 */
int fb_off_words(const char *cmdline, char *out, size_t size);

/* The option a line of a kernel configuration leaves unset among those a
 * framebuffer device needs, or NULL. */
const char *fb_option_unset(const char *line);

#endif
