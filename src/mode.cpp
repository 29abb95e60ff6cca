#include "mode.h"

/*
 * VESA DMT 1024x768 at 60 Hz: lines of 1344 clocks, frames of 806 lines,
 * both sync pulses active low.  A period of 15385 ps keeps the clock just
 * under the standard's 65 MHz; 15384 would put it just over.
 */
void apply_requested_mode(struct fb_var_screeninfo *v)
{
	v->xres = 1024;
	v->yres = 768;
	v->xres_virtual = 1024;
	v->yres_virtual = 768;
	v->bits_per_pixel = 32;
	v->red.offset = 16;
	v->red.length = 8;
	v->green.offset = 8;
	v->green.length = 8;
	v->blue.offset = 0;
	v->blue.length = 8;
	v->transp.offset = 24;
	v->transp.length = 8;
	/* A test or deferred flag the driver reported must not be handed back. */
	v->activate = FB_ACTIVATE_NOW;
	v->pixclock = 15385;
	v->left_margin = 160;
	v->right_margin = 24;
	v->upper_margin = 29;
	v->lower_margin = 3;
	v->hsync_len = 136;
	v->vsync_len = 6;
	v->sync = 0;
	v->vmode = FB_VMODE_NONINTERLACED;
}

/* Drivers round timings to what their hardware can make; only the
 * resolution and depth decide whether the mode was granted. */
bool mode_matches_request(const struct fb_var_screeninfo *v)
{
	return v->bits_per_pixel == 32 && v->xres == 1024 && v->yres == 768;
}
