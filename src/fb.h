#ifndef QORM_FB_H
#define QORM_FB_H

#include <linux/fb.h>

/* Opens /dev/fb0 for reading and writing above the standard streams;
 * returns the descriptor, or -1 with errno set. */
int open_device(void);

/* The line qorm prints of a mode, under the program's name, and the
 * warning when the mode is not the one asked for. */
void print_mode(const char *prog, const struct fb_var_screeninfo *v);
void print_not_as_requested(const char *prog);

#endif
