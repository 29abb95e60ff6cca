#ifndef QORM_EXPLAIN_H
#define QORM_EXPLAIN_H

#include <stddef.h>

#include <linux/fb.h>

/*
 * qorm-check's explanations, one function a cause, each printing a line
 * under its heading (check.h: a cause's, or a driver kind's) where it
 * finds its cause.  `root` is the
 * folder the system's files are read under: "" in use.
 */

#define PROG "qorm-check"

/* node.cpp: the node, the kernel's command line and configuration. */
void explain_no_device(const char *root);
void explain_no_permission(const char *root);
bool explain_fb0_without_node(const char *root);
void explain_cmdline(const char *root);
void explain_kernel_config(const char *root);

/* displays.cpp: display devices without a driver or a framebuffer.  Each
 * returns how many it found. */
int explain_drm_without_fb(const char *root);
int explain_display_without_driver(const char *root);

/* The PCI display device the firmware set up (sysfs boot_vga) and its
 * modalias; false where there is none. */
bool boot_vga(const char *root, char *dev, size_t dev_size, char *modalias, size_t size);

/* deny_list_kmod.cpp or deny_list_none.cpp, as the build has libkmod:
 * which modules for a device without a driver modprobe's deny-lists hold,
 * and, once the devices are told, what could not be read. */
void explain_deny_list(const char *root, const char *dev, const char *modalias);
void explain_deny_lists_unread(int devices);

/* The display device's own drivers that replace fb0, a framebuffer of
 * `fb_module`, once they load; returns whether it told one.  A build
 * without libkmod tells none. */
bool explain_native_driver(const char *root, const char *fb_module, const char *dev,
    const char *modalias);

/* driver.cpp: the driver behind /dev/fb0, its kind and the fix, or where
 * a restore failed, that the tested mode may be in force.  `before` is
 * the mode first read, or NULL where it could not be read. */
void explain_driver(const char *root, int fd, const struct fb_var_screeninfo *before,
    bool restore_failed);

/* What will change the mode qorm sets, at exit status 0 and 2: where
 * `granted`, the display's own driver replacing a firmware's framebuffer
 * (explain_driver tells it at 2); a splash that cannot draw on fb0, whose
 * mode in force has `bpp` bits per pixel. */
void explain_mode_lasts(const char *root, int fd, bool granted, unsigned bpp);

#endif
