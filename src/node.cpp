/* Why there is no /dev/fb0, or no way into it: the node itself, and the
 * kernel's command line and configuration. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "check.h"
#include "explain.h"
#include "files.h"

/* Each cause found is a line; a framebuffer in sysfs is the whole story. */
void explain_no_device(const char *root)
{
	if (explain_fb0_without_node(root))
		return;
	explain_cmdline(root);
	explain_kernel_config(root);
	int found = explain_drm_without_fb(root);
	found += explain_display_without_driver(root);
	if (!found)
		printf(PROG ": %s: no driver made a framebuffer, and sysfs shows no display device without one\n",
		    cause_heading[NO_DRIVER]);
}

bool explain_fb0_without_node(const char *root)
{
	char dev[64], name[256];

	if (!read_line(root, "/sys/class/graphics/fb0/dev", dev, sizeof dev))
		return false;
	if (!read_line(root, "/sys/class/graphics/fb0/name", name, sizeof name))
		snprintf(name, sizeof name, "?");
	printf(PROG ": %s: fb0 (%s) is in /sys/class/graphics, "
	    "device %s, and /dev has no fb0\n", cause_heading[NO_NODE], name, dev);
	dev[strcspn(dev, ":")] = ' ';
	printf(PROG ": %s: mount devtmpfs on /dev, or make it: "
	    "mknod -m 0660 /dev/fb0 c %s\n", cause_heading[NO_NODE], dev);
	return true;
}

/* devtmpfs makes the node root:root 0600, and udev's rules give it its
 * group; udev keeps /run/udev/queue while events wait for it to handle
 * them.  Once the queue is empty, a node left so is one no rule changed. */
static bool udev_pending(const char *root, const struct stat *st)
{
	return st->st_uid == 0 && st->st_gid == 0 &&
	    (st->st_mode & ~static_cast<mode_t>(S_IFMT)) == (S_IRUSR | S_IWUSR) &&
	    exists(root, "/run/udev/control") && exists(root, "/run/udev/queue");
}

void explain_no_permission(const char *root)
{
	struct stat st;
	char owner[64], group[64];

	if (stat("/dev/fb0", &st) != 0)
		return;
	if (udev_pending(root, &st)) {
		printf(PROG ": %s: /dev/fb0 is root:root, mode 0600, as devtmpfs makes it, "
		    "and udev has events queued: a framebuffer just made, as one that replaced "
		    "another at boot, which udev has not given its group yet\n",
		    cause_heading[UDEV_PENDING]);
		printf(PROG ": %s: run qorm once udev has handled it: udevadm settle, then qorm\n",
		    cause_heading[UDEV_PENDING]);
		return;
	}
	if (!id_name(root, "/etc/passwd", st.st_uid, owner, sizeof owner))
		snprintf(owner, sizeof owner, "%u", static_cast<unsigned>(st.st_uid));
	if (!id_name(root, "/etc/group", st.st_gid, group, sizeof group))
		snprintf(group, sizeof group, "%u", static_cast<unsigned>(st.st_gid));
	printf(PROG ": %s: it is %s:%s, mode %04o, and this is user %u\n",
	    cause_heading[PERMISSION], owner, group,
	    static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(getuid()));
	if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && st.st_gid != 0)
		printf(PROG ": %s: run qorm as root, or as a member of the group %s\n",
		    cause_heading[PERMISSION], group);
	else
		printf(PROG ": %s: run qorm as root\n", cause_heading[PERMISSION]);
}

void explain_cmdline(const char *root)
{
	char cmdline[4096], words[1024];

	if (read_line(root, "/proc/cmdline", cmdline, sizeof cmdline) &&
	    fb_off_words(cmdline, words, sizeof words) > 0)
		printf(PROG ": %s: %s\n", cause_heading[CMDLINE], words);
}

/* The kernel's configuration, where the system keeps it: the file the
 * kernel's package installs, or the kernel's own copy, which gzip opens
 * on a descriptor so that no path reaches the shell. */
static FILE *open_config(const char *root, char *path, size_t size, bool *piped)
{
	struct utsname u;
	char full[512], command[64];
	FILE *f = nullptr;

	*piped = false;
	if (uname(&u) == 0) {
		// path stays without the root, since the caller prints it; full is what gets opened.
		snprintf(path, size, "/boot/config-%s", u.release);
		rooted(root, path, full, sizeof full);
		if ((f = fopen(full, "re")))
			return f;
	}
	snprintf(path, size, "/proc/config.gz");
	rooted(root, path, full, sizeof full);
	int fd = open(full, O_RDONLY);
	if (fd < 0)
		return nullptr;
	// The descriptor is opened without O_CLOEXEC because the shell and gzip must inherit it; with
	// the flag set, the redirection would find it closed.
	snprintf(command, sizeof command, "exec gzip -dc <&%d 2>/dev/null", fd);
	f = popen(command, "r");
	// The child has its own copy by now, so closing this one does not disturb gzip, and nothing
	// leaks if popen failed.
	close(fd);
	*piped = f != nullptr;
	return f;
}

void explain_kernel_config(const char *root)
{
	char path[320], line[4096], words[1024] = "";
	bool piped;
	FILE *config = open_config(root, path, sizeof path, &piped);

	if (!config)
		return;
	while (fgets(line, sizeof line, config)) {
		line[strcspn(line, "\n")] = '\0';
		const char *o = fb_option_unset(line);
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
		printf(PROG ": %s: %s has %s not set\n", cause_heading[NO_FB_KERNEL], path, words);
}
