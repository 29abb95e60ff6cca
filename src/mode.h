#ifndef QORM_MODE_H
#define QORM_MODE_H

#include <linux/fb.h>

/* Lays the one mode qorm asks for over a record read from the driver. */
void apply_requested_mode(struct fb_var_screeninfo *v);

/* Whether the driver granted the resolution and depth that were asked for. */
bool mode_matches_request(const struct fb_var_screeninfo *v);

#endif
