/* Display devices that made no framebuffer: a DRM driver's card without
 * framebuffer emulation, and a display controller no driver took. */
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include "check.h"
#include "explain.h"
#include "files.h"

// Walks sysfs folders below `root` and checks each entry's attributes and links. Folders are
// opened by the path `rooted` builds, while `read_line` and `link_name` take `root` and the path
// apart. The two explain functions print a line for each device they find and return the count;
// `boot_vga` prints nothing and fills its caller's buffers. A display device without a driver also
// has its modalias passed on to the deny-list check.
static bool is_fb(const char *name)
{
	// The digit keeps out fbcon, which sits in the same folder and is no framebuffer.
	return strncmp(name, "fb", 2) == 0 && name[2] >= '0' && name[2] <= '9';
}

/* card0, not its connectors, card0-HDMI-A-1. */
static bool is_card(const char *name)
{
	// Without the `name[4]` test a bare "card" would pass, as both lengths would be 0.
	return strncmp(name, "card", 4) == 0 && name[4] &&
	    strspn(name + 4, "0123456789") == strlen(name + 4);
}

/* Only where no framebuffer exists at all: another's fb0 is not this
 * card's to make. */
int explain_drm_without_fb(const char *root)
{
	char path[512], driver[256], dev[256];
	int found = 0, fbs = 0;
	struct dirent *e;
	DIR *d;

	rooted(root, "/sys/class/graphics", path, sizeof path);
	if ((d = opendir(path))) {
		while ((e = readdir(d)))
			fbs += is_fb(e->d_name);
		closedir(d);
	}
	rooted(root, "/sys/class/drm", path, sizeof path);
	// `fbs` is tested first, so no folder is left open on this early return.
	if (fbs || !(d = opendir(path)))
		return 0;
	while ((e = readdir(d))) {
		if (!is_card(e->d_name))
			continue;
		snprintf(path, sizeof path, "/sys/class/drm/%s/device/driver", e->d_name);
		if (!link_name(root, path, driver, sizeof driver))
			continue;
		snprintf(path, sizeof path, "/sys/class/drm/%s/device", e->d_name);
		// An unreadable device name becomes "?"; the card is still told and counted.
		if (!link_name(root, path, dev, sizeof dev))
			snprintf(dev, sizeof dev, "?");
		printf(PROG ": %s: %s, of %s on %s, made no framebuffer\n",
		    cause_heading[DRM_NO_FB], e->d_name, driver, dev);
		found++;
	}
	closedir(d);
	return found;
}

/* A PCI device's number as sysfs gives it, 0x1002, read as lspci shows
 * it, 1002. */
static void pci_id(const char *root, const char *dev, const char *file, char *buf, size_t size)
{
	char path[512];

	snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/%s", dev, file);
	// The text moves down over itself, hence memmove; the + 1 takes the ending zero along, so
	// "0x1002" moves five bytes.
	if (!read_line(root, path, buf, size))
		snprintf(buf, size, "?");
	else if (strncmp(buf, "0x", 2) == 0)
		memmove(buf, buf + 2, strlen(buf + 2) + 1);
}

int explain_display_without_driver(const char *root)
{
	char path[512], line[256], driver[256], vendor[32], device[32];
	int found = 0;
	struct dirent *e;
	DIR *d;

	rooted(root, "/sys/bus/pci/devices", path, sizeof path);
	if (!(d = opendir(path)))
		return 0;
	while ((e = readdir(d))) {
		if (e->d_name[0] == '.')
			continue;
		/* The class is 0xCCSSPP: 03 is a display controller. */
		snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/class", e->d_name);
		// 0x030000 and 0x038000 pass, 0x040300 does not.
		if (!read_line(root, path, line, sizeof line) || strncmp(line, "0x03", 4) != 0)
			continue;
		snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/driver", e->d_name);
		if (link_name(root, path, driver, sizeof driver))
			continue;
		pci_id(root, e->d_name, "vendor", vendor, sizeof vendor);
		pci_id(root, e->d_name, "device", device, sizeof device);
		printf(PROG ": %s: the PCI display device %s (%s:%s) has no driver\n",
		    cause_heading[NO_DRIVER], e->d_name, vendor, device);
		found++;
		snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/modalias", e->d_name);
		// `line` held the class until here; the device is already counted, whether or not its
		// modalias can be read.
		if (read_line(root, path, line, sizeof line))
			explain_deny_list(root, e->d_name, line);
	}
	closedir(d);
	// After the loop, so that a build without libkmod says it once, and not at all for a count of
	// 0.
	explain_deny_lists_unread(found);
	return found;
}

// The first device whose flag is 1 and whose modalias can be read wins; `dev` is written only
// then, so use the buffers only on true.
bool boot_vga(const char *root, char *dev, size_t dev_size, char *modalias, size_t size)
{
	char path[512], line[16];
	bool found = false;
	struct dirent *e;
	DIR *d;

	rooted(root, "/sys/bus/pci/devices", path, sizeof path);
	if (!(d = opendir(path)))
		return false;
	while (!found && (e = readdir(d))) {
		snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/boot_vga", e->d_name);
		if (e->d_name[0] == '.' || !read_line(root, path, line, sizeof line) ||
		    strcmp(line, "1") != 0)
			continue;
		snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/modalias", e->d_name);
		found = read_line(root, path, modalias, size);
		if (found)
			copy(dev, dev_size, e->d_name);
	}
	closedir(d);
	return found;
}
