/* modprobe's deny-lists and the modules for a device, read with libkmod
 * as modprobe and udev read them. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>

#include <libkmod.h>

#include "check.h"
#include "explain.h"
#include "files.h"

/* modprobe.d's folders, in libkmod's order. */
static const char *const dirs[] = {
	"/etc/modprobe.d", "/run/modprobe.d", "/usr/local/lib/modprobe.d",
	"/lib/modprobe.d", "/usr/lib/modprobe.d",
};

static void no_log(void *, int, const char *, int, const char *, const char *, va_list)
{
}

/* A context that reads the configuration in `paths` alone (modprobe.d's
 * folders under the root when NULL) and, as every one, the kernel's
 * command line.  In use, the root is "" and libkmod's own defaults hold. */
static struct kmod_ctx *kmod_context(const char *root, const char *const *paths)
{
	char modules[512], rooted_dirs[5][512];
	const char *under_root[6] = {};
	struct utsname u;

	if (root[0] && !paths) {
		for (size_t i = 0; i < 5; i++) {
			rooted(root, dirs[i], rooted_dirs[i], sizeof rooted_dirs[i]);
			under_root[i] = rooted_dirs[i];
		}
		paths = under_root;
	}
	const char *dirname = nullptr;
	if (root[0] && uname(&u) == 0) {
		snprintf(modules, sizeof modules, "%s/lib/modules/%s", root, u.release);
		dirname = modules;
	}
	struct kmod_ctx *ctx = kmod_new(dirname, paths);
	if (ctx)
		kmod_set_log_fn(ctx, no_log, nullptr);
	return ctx;
}

static bool denies(const char *root, const char *const *paths, const char *module)
{
	struct kmod_ctx *ctx = kmod_context(root, paths);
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
static void denying_source(const char *root, const char *module, char *buf, size_t size)
{
	static const char *const none[] = { nullptr };
	char seen[64][256], dir_path[512];
	int nseen = 0;

	snprintf(buf, size, "modprobe's configuration");
	if (denies(root, none, module)) {
		snprintf(buf, size, "the kernel's command line (modprobe.blacklist=)");
		return;
	}
	for (const char *dir : dirs) {
		struct dirent **names;
		rooted(root, dir, dir_path, sizeof dir_path);
		int n = scandir(dir_path, &names, nullptr, alphasort);
		bool done = false;
		for (int i = 0; i < n; i++) {
			const char *name = names[i]->d_name;
			size_t len = strlen(name);
			bool hidden = false;
			for (int j = 0; j < nseen; j++)
				hidden = hidden || strcmp(seen[j], name) == 0;
			if (!done && !hidden && len > 5 && len < sizeof seen[0] &&
			    strcmp(name + len - 5, ".conf") == 0) {
				char path[1024];
				snprintf(path, sizeof path, "%s/%s", dir_path, name);
				const char *one[] = { path, nullptr };
				if (nseen < 64)
					snprintf(seen[nseen++], sizeof seen[0], "%s", name);
				if (denies(root, one, module)) {
					snprintf(buf, size, "%s/%s", dir, name);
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

static bool allowed(struct kmod_list *list, const char *name)
{
	struct kmod_list *l;
	bool kept = false;

	kmod_list_foreach(l, list) {
		struct kmod_module *m = kmod_module_get_module(l);
		kept = kept || strcmp(kmod_module_get_name(m), name) == 0;
		kmod_module_unref(m);
	}
	return kept;
}

/* The modules for a modalias, as udev finds them. */
void explain_deny_list(const char *root, const char *dev, const char *modalias)
{
	struct kmod_ctx *ctx = kmod_context(root, nullptr);
	struct kmod_list *all = nullptr, *kept = nullptr, *l;

	if (!ctx)
		return;
	if (kmod_module_new_from_lookup(ctx, modalias, &all) == 0 && all &&
	    kmod_module_apply_filter(ctx, KMOD_FILTER_BLACKLIST, all, &kept) == 0) {
		kmod_list_foreach(l, all) {
			struct kmod_module *m = kmod_module_get_module(l);
			const char *name = kmod_module_get_name(m);
			if (!allowed(kept, name)) {
				char source[1024];
				denying_source(root, name, source, sizeof source);
				printf(PROG ": %s: %s, a driver for %s, is deny-listed in %s\n",
				    cause_heading[DENY_LIST], name, dev, source);
			}
			kmod_module_unref(m);
		}
	}
	kmod_module_unref_list(kept);
	kmod_module_unref_list(all);
	kmod_unref(ctx);
}

void explain_deny_lists_unread(int)
{
}

/* Where the kernel's tree keeps a module: an fbdev driver's, a DRM
 * driver's, or another's (NULL). */
static const char *module_kind(struct kmod_module *m)
{
	const char *path = kmod_module_get_path(m);

	if (path && strstr(path, "/drivers/video/"))
		return "fbdev";
	if (path && strstr(path, "/drivers/gpu/drm/"))
		return "DRM";
	return nullptr;
}

/*
 * The device's own drivers, by its modalias with the class part masked as
 * the initramfs hook masks it: a class alone (amdgpu's alias for every
 * display of its vendor) names no device.  One that is a module, not
 * loaded, replaces fb0 when udev loads it from the root, or would where a
 * deny-list keeps it off; one the kernel's module_blacklist= names cannot
 * load on this boot, and the firmware's framebuffer stays.
 */
bool explain_native_driver(const char *root, const char *fb_module, const char *dev,
    const char *modalias)
{
	struct kmod_ctx *ctx = kmod_context(root, nullptr);
	struct kmod_list *all = nullptr, *kept = nullptr, *l;
	char alias[256], sysmod[300], chosen[256] = "", cmdline[4096] = "";
	const char *chosen_kind = nullptr;
	bool chosen_denied = false;

	if (!ctx)
		return false;
	read_line(root, "/proc/cmdline", cmdline, sizeof cmdline);
	copy(alias, sizeof alias, modalias);
	if (char *bc = strstr(alias, "bc"))
		snprintf(bc, sizeof alias - static_cast<size_t>(bc - alias), "bcFFscFFiFF");
	if (kmod_module_new_from_lookup(ctx, alias, &all) == 0 && all &&
	    kmod_module_apply_filter(ctx, KMOD_FILTER_BLACKLIST, all, &kept) == 0) {
		kmod_list_foreach(l, all) {
			struct kmod_module *m = kmod_module_get_module(l);
			const char *name = kmod_module_get_name(m), *kind = module_kind(m);
			snprintf(sysmod, sizeof sysmod, "/sys/module/%s", name);
			if (kind && !exists(root, sysmod) && !kernel_refuses(cmdline, name)) {
				bool denied = !allowed(kept, name);
				const char *takes = strcmp(kind, "DRM") == 0
				    ? " with its framebuffer emulation, which changes no mode," : "";
				if (denied) {
					char source[1024];
					denying_source(root, name, source, sizeof source);
					printf(PROG ": %s: %s, the %s driver of the boot VGA device %s, is deny-listed in %s: "
					    "allowed, it would replace fb0%s and a mode set on %s's would not last\n",
					    cause_heading[NATIVE_DRIVER], name, kind, dev, source, takes, fb_module);
				} else {
					printf(PROG ": %s: %s, the %s driver of the boot VGA device %s, is not loaded: "
					    "once udev loads it, it replaces fb0%s and the mode set on %s's does not last\n",
					    cause_heading[NATIVE_DRIVER], name, kind, dev, takes, fb_module);
				}
				if (!chosen_kind || (chosen_denied && !denied)) {
					copy(chosen, sizeof chosen, name);
					chosen_kind = kind;
					chosen_denied = denied;
				}
			}
			kmod_module_unref(m);
		}
	}
	kmod_module_unref_list(kept);
	kmod_module_unref_list(all);
	kmod_unref(ctx);
	if (!chosen_kind)
		return false;
	if (strcmp(chosen_kind, "DRM") == 0)
		printf(PROG ": %s: the fix that lasts: %s%s%schoose the mode at boot with the kernel argument "
		    "video=1024x768-32, which %s reads, and leave qorm off; a mode chosen for %s does not last\n",
		    cause_heading[NATIVE_DRIVER], chosen_denied ? "where " : "",
		    chosen_denied ? chosen : "", chosen_denied ? " is allowed in /etc/modprobe.d, " : "",
		    chosen, fb_module);
	else
		printf(PROG ": %s: the fix that lasts: %s%s%s load before qorm runs, which then sets the mode on its fb0: "
		    "QORM=y in /etc/initramfs-tools/conf.d has the initramfs hook add it, or list it in "
		    "/etc/initramfs-tools/modules, then update-initramfs -u; a mode chosen for %s does not last\n",
		    cause_heading[NATIVE_DRIVER], chosen_denied ? "allow " : "have ", chosen,
		    chosen_denied ? " in /etc/modprobe.d and have it" : "", fb_module);
	return true;
}
