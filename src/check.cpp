#include "check.h"

#include <string.h>

static bool ends_with(const char *s, const char *end)
{
	size_t n = strlen(s), m = strlen(end);
	return n >= m && strcmp(s + n - m, end) == 0;
}

/* The names the kernel's drivers give fb0: drm_fb_helper's is the DRM
 * driver's name and "drmfb", cut to the 15 characters fix.id holds
 * (cirrus-qemu's "cirrus-qemudrmf", panel-mipi-dbi's would end in "d",
 * too short a piece to tell), vesafb's "VESA VGA", efifb's "EFI VGA",
 * simplefb's "simple", vfb's "Virtual FB". */
enum fb_kind driver_kind(const char *id)
{
	if (ends_with(id, "drmfb"))
		return KIND_DRM;
	if (strlen(id) == sizeof fb_fix_screeninfo::id - 1 &&
	    (ends_with(id, "dr") || ends_with(id, "drm") || ends_with(id, "drmf")))
		return KIND_DRM;
	if (strcmp(id, "VESA VGA") == 0)
		return KIND_VESA;
	if (strcmp(id, "EFI VGA") == 0)
		return KIND_EFI;
	if (strcmp(id, "simple") == 0)
		return KIND_SIMPLE;
	if (strcmp(id, "Virtual FB") == 0)
		return KIND_VIRTUAL;
	return KIND_HARDWARE;
}

/* A name cut to 15 characters cannot tell a DRM driver whose cut ends
 * otherwise, nor an fbdev driver whose cut happens to end in "dr": where
 * sysfs shows fb0's device, whether it holds a DRM card decides. */
enum fb_kind fb0_kind(const char *id, enum fb_sysfs sysfs)
{
	enum fb_kind kind = driver_kind(id);

	if (sysfs == SYSFS_DRM)
		return KIND_DRM;
	if (sysfs == SYSFS_NO_DRM && kind == KIND_DRM)
		return KIND_HARDWARE;
	return kind;
}

static bool same_bits(const struct fb_bitfield &a, const struct fb_bitfield &b)
{
	return a.offset == b.offset && a.length == b.length && a.msb_right == b.msb_right;
}

bool same_mode(const struct fb_var_screeninfo *a, const struct fb_var_screeninfo *b)
{
	return a->xres == b->xres && a->yres == b->yres &&
	    a->xres_virtual == b->xres_virtual && a->yres_virtual == b->yres_virtual &&
	    a->bits_per_pixel == b->bits_per_pixel && a->grayscale == b->grayscale &&
	    same_bits(a->red, b->red) && same_bits(a->green, b->green) &&
	    same_bits(a->blue, b->blue) && same_bits(a->transp, b->transp) &&
	    a->nonstd == b->nonstd && a->pixclock == b->pixclock &&
	    a->left_margin == b->left_margin && a->right_margin == b->right_margin &&
	    a->upper_margin == b->upper_margin && a->lower_margin == b->lower_margin &&
	    a->hsync_len == b->hsync_len && a->vsync_len == b->vsync_len &&
	    a->sync == b->sync && a->vmode == b->vmode && a->rotate == b->rotate;
}

/* A boolean module parameter the kernel reads as false. */
static bool off_value(const char *v, size_t n)
{
	return n == 1 && (*v == '0' || *v == 'n' || *v == 'N');
}

/*
 * video= without a driver's name is every fbdev driver's option, and "off"
 * there or after NAME: keeps the driver from registering; a DRM
 * connector's video=NAME:d only turns an output off.
 */
static bool turns_off(const char *w, size_t n)
{
	static const char emul[] = "drm_kms_helper.fbdev_emulation=";
	const char *colon;

	if (n == 9 && strncmp(w, "nomodeset", 9) == 0)
		return true;
	if (n > sizeof emul - 1 && strncmp(w, emul, sizeof emul - 1) == 0)
		return off_value(w + sizeof emul - 1, n - (sizeof emul - 1));
	if (n < 6 || strncmp(w, "video=", 6) != 0)
		return false;
	w += 6;
	n -= 6;
	colon = static_cast<const char *>(memchr(w, ':', n));
	if (colon) {
		n -= static_cast<size_t>(colon + 1 - w);
		w = colon + 1;
	}
	return n >= 3 && strncmp(w, "off", 3) == 0;
}

int fb_off_words(const char *cmdline, char *out, size_t size)
{
	const char *p = cmdline;
	size_t used = 0;
	int found = 0;

	if (size > 0)
		out[0] = '\0';
	for (;;) {
		p += strspn(p, " \t\n");
		size_t n = strcspn(p, " \t\n");
		if (n == 0)
			break;
		/* What follows "--" is init's, not the kernel's. */
		if (n == 2 && strncmp(p, "--", 2) == 0)
			break;
		if (turns_off(p, n)) {
			found++;
			if (used + n + 2 <= size) {
				if (used > 0)
					out[used++] = ' ';
				memcpy(out + used, p, n);
				used += n;
				out[used] = '\0';
			}
		}
		p += n;
	}
	return found;
}

const char *fb_option_unset(const char *line)
{
	static const char *const options[] = {
		"CONFIG_FB", "CONFIG_FB_DEVICE", "CONFIG_DRM_FBDEV_EMULATION",
	};

	if (strncmp(line, "# ", 2) != 0)
		return nullptr;
	for (const char *o : options) {
		size_t n = strlen(o);
		if (strncmp(line + 2, o, n) == 0 &&
		    strncmp(line + 2 + n, " is not set", 11) == 0)
			return o;
	}
	return nullptr;
}
