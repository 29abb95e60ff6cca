#include "check.h"

#include <string.h>

/* drm_fb_helper names fb0 by the DRM driver's name and "drmfb", cut to
 * the 15 characters fix.id holds: cirrus-qemu's "cirrus-qemudrmf";
 * panel-mipi-dbi's would end in "d", too short a piece to tell. */
const struct fb_kind fb_kinds[] = {
	{ "A DRM driver's framebuffer emulation", NAME_ENDS, "drmfb", nullptr,
	    "changes no mode",
	    "choose the mode at boot with the kernel argument video=1024x768-32, and leave qorm off", false },
	{ "The firmware's framebuffer", NAME_IS, "VESA VGA", "vesafb",
	    "keeps the video BIOS's mode",
	    "choose the mode at boot with the kernel argument vga=, the video BIOS's number for 1024x768 at 32 bpp plus 0x200 (vga=0x344 under QEMU); vga=ask lists them", true },
	{ "The firmware's framebuffer", NAME_IS, "EFI VGA", "efifb",
	    "keeps the UEFI firmware's mode",
	    "choose the mode at boot with the kernel argument video=efifb:1024x768, which the kernel's EFI stub sets", true },
	{ "The boot loader's framebuffer", NAME_IS, "simple", "simplefb",
	    "keeps the boot loader's mode",
	    "set 1024x768 at 32 bpp, a8r8g8b8, in the boot loader or in the device tree's simple-framebuffer node", true },
	{ "The virtual framebuffer", NAME_IS, "Virtual FB", "vfb",
	    "has the memory it was loaded with",
	    "load it with videomemorysize=%lu or more: modprobe vfb vfb_enable=1 videomemorysize=%lu", false },
	{ "A hardware framebuffer driver", NAME_ANY, nullptr, nullptr,
	    "has no 1024x768 at 32 bpp to give here",
	    "give it the memory or the depth it lacks where it allows, or use the display's DRM driver with video=1024x768-32", false },
};

const char *const cause_heading[CAUSES] = {
	"A driver that sets the mode it is asked to test",
	"No driver for the display",
	"A DRM driver without framebuffer emulation",
	"A framebuffer driver on a deny-list",
	"Framebuffers turned off on the kernel's command line",
	"A framebuffer with no device node",
	"A kernel without framebuffer devices",
	"No permission to open /dev/fb0",
	"A node udev has not handled yet",
	"A display driver that replaces the firmware's framebuffer",
	"A splash that cannot draw on fb0",
};

/* Whether s ends in the first n characters of end. */
static bool ends_in(const char *s, const char *end, size_t n)
{
	size_t len = strlen(s);
	return len >= n && strncmp(s + len - n, end, n) == 0;
}

static bool tells(const struct fb_kind *k, const char *id)
{
	size_t n;

	switch (k->rule) {
	case NAME_IS:
		return strcmp(id, k->name) == 0;
	case NAME_ENDS:
		if (ends_in(id, k->name, strlen(k->name)))
			return true;
		/* Cut where fix.id ends: one letter tells too little. */
		if (strlen(id) != sizeof fb_fix_screeninfo::id - 1)
			return false;
		for (n = 2; n < strlen(k->name); n++)
			if (ends_in(id, k->name, n))
				return true;
		return false;
	case NAME_ANY:
		return true;
	}
	return false;
}

const struct fb_kind *driver_kind(const char *id)
{
	const struct fb_kind *k = fb_kinds;

	while (!tells(k, id))
		k++;
	return k;
}

/* A name cut to 15 characters cannot tell a DRM driver whose cut ends
 * otherwise, nor an fbdev driver whose cut happens to end in "dr": where
 * sysfs shows fb0's device, whether it holds a DRM card decides. */
const struct fb_kind *fb0_kind(const char *id, enum fb_sysfs sysfs)
{
	const struct fb_kind *kind = driver_kind(id), *last = fb_kinds;

	while (last->rule != NAME_ANY)
		last++;
	if (sysfs == SYSFS_DRM)
		return &fb_kinds[0];
	if (sysfs == SYSFS_NO_DRM && kind == &fb_kinds[0])
		return last;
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

/* Whether the word of n characters at p is `word`, or `word=` and a value
 * where `value` allows one. */
static bool is_word(const char *p, size_t n, const char *word, bool value)
{
	size_t len = strlen(word);
	return n >= len && strncmp(p, word, len) == 0 && (n == len || (value && p[len] == '='));
}

bool splash_on(const char *cmdline)
{
	const char *p = cmdline;
	bool on = false;

	for (;;) {
		p += strspn(p, " \t\n");
		size_t n = strcspn(p, " \t\n");
		/* What follows "--" is init's, not the kernel's. */
		if (n == 0 || is_word(p, n, "--", false))
			return on;
		if (is_word(p, n, "splash", true))
			on = true;
		else if (is_word(p, n, "nosplash", false) || is_word(p, n, "plymouth.enable=0", false))
			on = false;
		p += n;
	}
}

bool kernel_refuses(const char *cmdline, const char *module)
{
	static const char key[] = "module_blacklist=";
	const char *p = cmdline;
	size_t len = strlen(module);

	for (;;) {
		p += strspn(p, " \t\n");
		size_t n = strcspn(p, " \t\n");
		if (n == 0 || is_word(p, n, "--", false))
			return false;
		if (n > sizeof key - 1 && strncmp(p, key, sizeof key - 1) == 0) {
			/* Names separated by commas. */
			const char *name = p + sizeof key - 1, *end = p + n;
			while (name < end) {
				const char *comma = static_cast<const char *>(memchr(name, ',', static_cast<size_t>(end - name)));
				size_t m = static_cast<size_t>((comma ? comma : end) - name);
				if (m == len && strncmp(name, module, len) == 0)
					return true;
				name += m + 1;
			}
		}
		p += n;
	}
}

const char *visual_name(unsigned visual)
{
	switch (visual) {
	case FB_VISUAL_MONO01: return "FB_VISUAL_MONO01";
	case FB_VISUAL_MONO10: return "FB_VISUAL_MONO10";
	case FB_VISUAL_TRUECOLOR: return "FB_VISUAL_TRUECOLOR";
	case FB_VISUAL_PSEUDOCOLOR: return "FB_VISUAL_PSEUDOCOLOR";
	case FB_VISUAL_DIRECTCOLOR: return "FB_VISUAL_DIRECTCOLOR";
	case FB_VISUAL_STATIC_PSEUDOCOLOR: return "FB_VISUAL_STATIC_PSEUDOCOLOR";
	case FB_VISUAL_FOURCC: return "FB_VISUAL_FOURCC";
	}
	return nullptr;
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
