/*
 * qorm-check: asks the driver of /dev/fb0 whether it would grant qorm's
 * mode, without putting it in force, answers as qorm would, and on a
 * refusal names the driver, its kind and the fix, or why there is no
 * /dev/fb0 to ask.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <linux/fb.h>

#ifdef QORM_HAVE_KMOD
#include <libkmod.h>
#endif

#include "check.h"
#include "fb.h"
#include "mode.h"

#define PROG "qorm-check"

/* Copies a string into a buffer, cut to its size. */
static void copy(char *buf, size_t size, const char *s)
{
	size_t n = strnlen(s, size - 1);

	memcpy(buf, s, n);
	buf[n] = '\0';
}

/* Reads the first line of a small file, without its newline; false when
 * there is none. */
static bool read_line(const char *path, char *buf, size_t size)
{
	FILE *f = fopen(path, "re");
	bool ok;

	if (!f)
		return false;
	ok = fgets(buf, static_cast<int>(size), f) != nullptr;
	fclose(f);
	if (ok)
		buf[strcspn(buf, "\n")] = '\0';
	return ok;
}

/* The last part of what a sysfs link points to: a driver's or a device's
 * name.  readlinkat, because a fortified readlink becomes __readlink_chk,
 * which umockdev's preload does not catch. */
static bool link_name(const char *path, char *buf, size_t size)
{
	char target[512];
	ssize_t n = readlinkat(AT_FDCWD, path, target, sizeof target - 1);

	if (n <= 0)
		return false;
	target[n] = '\0';
	const char *slash = strrchr(target, '/');
	copy(buf, size, slash ? slash + 1 : target);
	return true;
}

/* The name of a user or group by its number, from /etc/passwd or
 * /etc/group, which a static build reads as well as a dynamic one. */
static bool id_name(const char *file, unsigned id, char *buf, size_t size)
{
	FILE *f = fopen(file, "re");
	char line[512];
	bool found = false;

	if (!f)
		return false;
	/* name:password:number:...  The number is matched as text: glibc
	 * 2.38's strtoul, under C23's rules, would raise the C library the
	 * package needs. */
	char want[16];
	size_t n = static_cast<size_t>(snprintf(want, sizeof want, "%u:", id));
	while (!found && fgets(line, sizeof line, f)) {
		char *password = strchr(line, ':');
		char *number = password ? strchr(password + 1, ':') : nullptr;
		if (!number)
			continue;
		*password = '\0';
		if (strncmp(number + 1, want, n) == 0) {
			copy(buf, size, line);
			found = true;
		}
	}
	fclose(f);
	return found;
}

#ifdef QORM_HAVE_KMOD
static void no_log(void *, int, const char *, int, const char *, const char *, va_list)
{
}

/* A context that reads the configuration in `paths` alone (modprobe.d's
 * files when NULL) and, as every one, the kernel's command line. */
static struct kmod_ctx *kmod_context(const char *const *paths)
{
	struct kmod_ctx *ctx = kmod_new(nullptr, paths);

	if (ctx)
		kmod_set_log_fn(ctx, no_log, nullptr);
	return ctx;
}

static bool denies(const char *const *paths, const char *module)
{
	struct kmod_ctx *ctx = kmod_context(paths);
	struct kmod_config_iter *it;
	bool found = false;

	if (!ctx)
		return false;
	it = kmod_config_get_blacklists(ctx);
	while (it && !found && kmod_config_iter_next(it))
		found = strcmp(kmod_config_iter_get_key(it), module) == 0;
	if (it)
		kmod_config_iter_free_iter(it);
	kmod_unref(ctx);
	return found;
}

/*
 * Names what deny-lists `module`: the kernel's command line, or the file of
 * modprobe.d that holds the line.  libkmod does not say which, so each file
 * is read alone, in libkmod's order, a name in an earlier folder hiding the
 * same name in a later one.
 */
static void denying_source(const char *module, char *buf, size_t size)
{
	static const char *const dirs[] = {
		"/etc/modprobe.d", "/run/modprobe.d", "/usr/local/lib/modprobe.d",
		"/lib/modprobe.d", "/usr/lib/modprobe.d",
	};
	static const char *const none[] = { nullptr };
	char seen[64][256];
	int nseen = 0;

	snprintf(buf, size, "modprobe's configuration");
	if (denies(none, module)) {
		snprintf(buf, size, "the kernel's command line (modprobe.blacklist=)");
		return;
	}
	for (const char *dir : dirs) {
		struct dirent **names;
		int n = scandir(dir, &names, nullptr, alphasort);
		bool done = false;
		for (int i = 0; i < n; i++) {
			const char *name = names[i]->d_name;
			size_t len = strlen(name);
			bool hidden = false;
			for (int j = 0; j < nseen; j++)
				hidden = hidden || strcmp(seen[j], name) == 0;
			if (!done && !hidden && len > 5 && len < sizeof seen[0] &&
			    strcmp(name + len - 5, ".conf") == 0) {
				char path[512];
				snprintf(path, sizeof path, "%s/%s", dir, name);
				const char *one[] = { path, nullptr };
				if (nseen < 64)
					snprintf(seen[nseen++], sizeof seen[0], "%s", name);
				if (denies(one, module)) {
					snprintf(buf, size, "%s", path);
					done = true;
				}
			}
			free(names[i]);
		}
		if (n >= 0)
			free(names);
		if (done)
			return;
	}
}

/* Says which modules for a device's modalias, as udev finds them,
 * modprobe's configuration deny-lists. */
static void explain_deny_list(const char *dev, const char *modalias)
{
	struct kmod_ctx *ctx = kmod_context(nullptr);
	struct kmod_list *all = nullptr, *allowed = nullptr, *l;

	if (!ctx)
		return;
	if (kmod_module_new_from_lookup(ctx, modalias, &all) == 0 && all &&
	    kmod_module_apply_filter(ctx, KMOD_FILTER_BLACKLIST, all, &allowed) == 0) {
		kmod_list_foreach(l, all) {
			struct kmod_module *m = kmod_module_get_module(l);
			const char *name = kmod_module_get_name(m);
			bool kept = false;
			struct kmod_list *k;
			kmod_list_foreach(k, allowed) {
				struct kmod_module *a = kmod_module_get_module(k);
				kept = kept || strcmp(kmod_module_get_name(a), name) == 0;
				kmod_module_unref(a);
			}
			if (!kept) {
				char source[512];
				denying_source(name, source, sizeof source);
				printf(PROG ": " H_DENY_LIST ": %s, a driver for %s, is deny-listed in %s\n",
				    name, dev, source);
			}
			kmod_module_unref(m);
		}
	}
	kmod_module_unref_list(allowed);
	kmod_module_unref_list(all);
	kmod_unref(ctx);
}
#endif

/* Why there is no /dev/fb0: what sysfs and the kernel's command line and
 * configuration tell.  Each cause found is a line. */
static void explain_no_device(void)
{
	char buf[4096], words[1024], path[512], name[256];
	int found = 0, fbs = 0;  /* found: in sysfs */
#ifndef QORM_HAVE_KMOD
	int unbound = 0;
#endif
	DIR *d;
	struct dirent *e;

	if (read_line("/sys/class/graphics/fb0/dev", buf, sizeof buf)) {
		if (!read_line("/sys/class/graphics/fb0/name", name, sizeof name))
			snprintf(name, sizeof name, "?");
		printf(PROG ": " H_NO_NODE ": fb0 (%s) is in /sys/class/graphics, "
		    "device %s, and /dev has no fb0\n", name, buf);
		buf[strcspn(buf, ":")] = ' ';
		printf(PROG ": " H_NO_NODE ": mount devtmpfs on /dev, or make it: "
		    "mknod -m 0660 /dev/fb0 c %s\n", buf);
		return;
	}

	if (read_line("/proc/cmdline", buf, sizeof buf) &&
	    fb_off_words(buf, words, sizeof words) > 0)
		printf(PROG ": " H_CMDLINE ": %s\n", words);

	/* The kernel's configuration, where the system keeps it. */
	struct utsname u;
	FILE *config = nullptr;
	bool piped = false;
	if (uname(&u) == 0) {
		snprintf(path, sizeof path, "/boot/config-%s", u.release);
		config = fopen(path, "re");
	}
	if (!config && access("/proc/config.gz", R_OK) == 0) {
		snprintf(path, sizeof path, "/proc/config.gz");
		config = popen("exec gzip -dc /proc/config.gz 2>/dev/null", "r");
		piped = config != nullptr;
	}
	if (config) {
		words[0] = '\0';
		while (fgets(buf, sizeof buf, config)) {
			buf[strcspn(buf, "\n")] = '\0';
			const char *o = fb_option_unset(buf);
			if (o && strlen(words) + strlen(o) + 3 < sizeof words) {
				if (words[0])
					strcat(words, ", ");
				strcat(words, o);
			}
		}
		if (piped)
			pclose(config);
		else
			fclose(config);
		if (words[0])
			printf(PROG ": " H_NO_FB_KERNEL ": %s has %s not set\n", path, words);
	}

	if ((d = opendir("/sys/class/graphics"))) {
		while ((e = readdir(d)))
			fbs += strncmp(e->d_name, "fb", 2) == 0 &&
			    e->d_name[2] >= '0' && e->d_name[2] <= '9';
		closedir(d);
	}
	if (!fbs && (d = opendir("/sys/class/drm"))) {
		while ((e = readdir(d))) {
			/* card0, not its connectors, card0-HDMI-A-1. */
			if (strncmp(e->d_name, "card", 4) != 0 ||
			    strspn(e->d_name + 4, "0123456789") != strlen(e->d_name + 4) ||
			    !e->d_name[4])
				continue;
			char driver[256], dev[256];
			snprintf(path, sizeof path, "/sys/class/drm/%s/device/driver", e->d_name);
			if (!link_name(path, driver, sizeof driver))
				continue;
			snprintf(path, sizeof path, "/sys/class/drm/%s/device", e->d_name);
			if (!link_name(path, dev, sizeof dev))
				snprintf(dev, sizeof dev, "?");
			printf(PROG ": " H_DRM_NO_FB ": %s, of %s on %s, made no framebuffer\n",
			    e->d_name, driver, dev);
			found++;
		}
		closedir(d);
	}

	if ((d = opendir("/sys/bus/pci/devices"))) {
		while ((e = readdir(d))) {
			char vendor[32], device[32], dev[256];
			if (e->d_name[0] == '.')
				continue;
			snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/class", e->d_name);
			/* The class is 0xCCSSPP: 03 is a display controller. */
			if (!read_line(path, buf, sizeof buf) || strncmp(buf, "0x03", 4) != 0)
				continue;
			snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/driver", e->d_name);
			if (link_name(path, dev, sizeof dev))
				continue;
			/* The numbers read 0x1002; lspci shows them without 0x. */
			snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/vendor", e->d_name);
			if (!read_line(path, vendor, sizeof vendor))
				snprintf(vendor, sizeof vendor, "?");
			snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/device", e->d_name);
			if (!read_line(path, device, sizeof device))
				snprintf(device, sizeof device, "?");
			printf(PROG ": " H_NO_DRIVER ": the PCI display device %s (%s:%s) has no driver\n",
			    e->d_name, vendor + 2 * (strncmp(vendor, "0x", 2) == 0),
			    device + 2 * (strncmp(device, "0x", 2) == 0));
			found++;
#ifdef QORM_HAVE_KMOD
			snprintf(path, sizeof path, "/sys/bus/pci/devices/%s/modalias", e->d_name);
			if (read_line(path, buf, sizeof buf))
				explain_deny_list(e->d_name, buf);
#else
			unbound++;
#endif
		}
		closedir(d);
	}
#ifndef QORM_HAVE_KMOD
	if (unbound)
		puts(PROG ": " H_DENY_LIST ": not checked: this build of qorm-check has no libkmod to read modprobe's configuration");
#endif

	if (!found)
		puts(PROG ": " H_NO_DRIVER ": no driver made a framebuffer, and sysfs shows no display device without one");
}

static void explain_no_permission(void)
{
	struct stat st;
	char owner[64], group[64];

	if (stat("/dev/fb0", &st) != 0)
		return;
	if (!id_name("/etc/passwd", st.st_uid, owner, sizeof owner))
		snprintf(owner, sizeof owner, "%u", static_cast<unsigned>(st.st_uid));
	if (!id_name("/etc/group", st.st_gid, group, sizeof group))
		snprintf(group, sizeof group, "%u", static_cast<unsigned>(st.st_gid));
	printf(PROG ": " H_PERMISSION ": it is %s:%s, mode %04o, and this is user %u\n",
	    owner, group, static_cast<unsigned>(st.st_mode & 07777),
	    static_cast<unsigned>(getuid()));
	if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && st.st_gid != 0)
		printf(PROG ": " H_PERMISSION ": run qorm as root, or as a member of the group %s\n",
		    group);
	else
		puts(PROG ": " H_PERMISSION ": run qorm as root");
}

/* Names the driver behind /dev/fb0 and its kind, and the fix: the kind's,
 * or where a restore failed, what the mode in force is.  `before` is the
 * mode first read, or NULL where it could not be read. */
static void explain_driver(int fd, const struct fb_var_screeninfo *before, bool restore_failed)
{
	struct fb_fix_screeninfo fix;
	char id[sizeof fix.id + 1], driver[256], dev[256], of[600];
	const char *heading, *module = nullptr, *does, *remedy;
	char vfb[160];

	if (ioctl(fd, FBIOGET_FSCREENINFO, &fix) == 0) {
		memcpy(id, fix.id, sizeof fix.id);
		id[sizeof fix.id] = '\0';
	} else if (!read_line("/sys/class/graphics/fb0/name", id, sizeof id)) {
		return;
	}
	of[0] = '\0';
	if (link_name("/sys/class/graphics/fb0/device/driver", driver, sizeof driver)) {
		if (!link_name("/sys/class/graphics/fb0/device", dev, sizeof dev))
			snprintf(dev, sizeof dev, "?");
		snprintf(of, sizeof of, ", of %s on %s", driver, dev);
	}

	switch (driver_kind(id)) {
	case KIND_DRM:
		heading = H_DRM;
		does = "changes no mode";
		remedy = "choose the mode at boot with the kernel argument video=1024x768-32, and leave qorm off";
		break;
	case KIND_VESA:
		heading = H_FIRMWARE;
		module = "vesafb";
		does = "keeps the video BIOS's mode";
		remedy = "choose the mode at boot with the kernel argument vga=, the video BIOS's number for 1024x768 at 32 bpp plus 0x200 (vga=0x344 under QEMU); vga=ask lists them";
		break;
	case KIND_EFI:
		heading = H_FIRMWARE;
		module = "efifb";
		does = "keeps the UEFI firmware's mode";
		remedy = "choose the mode at boot with the kernel argument video=efifb:1024x768, which the kernel's EFI stub sets";
		break;
	case KIND_SIMPLE:
		heading = H_BOOT_LOADER;
		module = "simplefb";
		does = "keeps the boot loader's mode";
		remedy = "set 1024x768 at 32 bpp, a8r8g8b8, in the boot loader or in the device tree's simple-framebuffer node";
		break;
	case KIND_VIRTUAL: {
		/* vfb makes room for the pan offset, which qorm keeps. */
		unsigned long need = 1024UL * 4 * (768UL + (before ? before->yoffset : 0));
		heading = H_VIRTUAL;
		module = "vfb";
		does = "has the memory it was loaded with";
		snprintf(vfb, sizeof vfb, "load it with videomemorysize=%lu or more: modprobe vfb vfb_enable=1 videomemorysize=%lu",
		    need, need);
		remedy = vfb;
		break;
	}
	default:
		heading = H_HARDWARE;
		does = "has no 1024x768 at 32 bpp to give here";
		remedy = "give it the memory or the depth it lacks where it allows, or use the display's DRM driver with video=1024x768-32";
		break;
	}
	if (restore_failed)
		does = "put the mode it tested in force";
	if (module)
		printf(PROG ": %s: fb0 is %s (%s)%s, which %s\n", heading, id, module, of, does);
	else
		printf(PROG ": %s: fb0 is %s%s, which %s\n", heading, id, of, does);
	if (restore_failed)
		puts(PROG ": " H_APPLIES_TEST ": the mode it tested may be in force; qorm would set it all the same, and a reboot brings back the one before");
	else
		printf(PROG ": %s: %s\n", heading, remedy);
}

int main()
{
	struct fb_var_screeninfo before, test, now;
	int fd, status = 1, e;
	bool restored = false, restore_failed = false;

	/* A reader that went away must not change the exit status. */
	signal(SIGPIPE, SIG_IGN);
	fd = open_device();
	if (fd < 0) {
		e = errno;
		perror("open /dev/fb0");
		if (e == ENOENT)
			explain_no_device();
		else if (e == EACCES || e == EPERM)
			explain_no_permission();
		return 1;
	}

	if (ioctl(fd, FBIOGET_VSCREENINFO, &before) != 0) {
		perror("FBIOGET_VSCREENINFO");
		explain_driver(fd, nullptr, false);
		return 1;
	}
	test = before;
	apply_requested_mode(&test);
	test.activate = FB_ACTIVATE_TEST;
	if (ioctl(fd, FBIOPUT_VSCREENINFO, &test) != 0) {
		perror("FBIOPUT_VSCREENINFO");
		goto explain;
	}
	if (ioctl(fd, FBIOGET_VSCREENINFO, &now) != 0) {
		perror("FBIOGET_VSCREENINFO 2");
		goto explain;
	}
	/* A driver that rewrites activate in its check has the core put the
	 * tested mode in force: the mode before it goes back. */
	if (!same_mode(&before, &now)) {
		struct fb_var_screeninfo back = before;
		back.activate = FB_ACTIVATE_NOW;
		restore_failed = true;
		if (ioctl(fd, FBIOPUT_VSCREENINFO, &back) != 0) {
			perror("FBIOPUT_VSCREENINFO restore");
			goto explain;
		}
		if (ioctl(fd, FBIOGET_VSCREENINFO, &now) != 0) {
			perror("FBIOGET_VSCREENINFO restore");
			goto explain;
		}
		if (!same_mode(&before, &now)) {
			fprintf(stderr, "restore: %ux%u bpp=%u is in force, not %ux%u bpp=%u as before the test\n",
			    now.xres, now.yres, now.bits_per_pixel,
			    before.xres, before.yres, before.bits_per_pixel);
			goto explain;
		}
		restored = true;
		restore_failed = false;
	}

	print_mode(PROG, &test);
	status = mode_matches_request(&test) ? 0 : 2;
	if (status == 2)
		print_not_as_requested(PROG);
	if (restored)
		printf(PROG ": " H_APPLIES_TEST ": it set the mode on the test, and %ux%u bpp=%u is back\n",
		    before.xres, before.yres, before.bits_per_pixel);
	if (status == 0) {
		close(fd);
		return 0;
	}
explain:
	explain_driver(fd, &before, restore_failed);
	close(fd);
	return status;
}
