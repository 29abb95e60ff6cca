#include "files.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

void copy(char *buf, size_t size, const char *s)
{
	size_t n = strnlen(s, size - 1);

	memcpy(buf, s, n);
	buf[n] = '\0';
}

void rooted(const char *root, const char *path, char *buf, size_t size)
{
	snprintf(buf, size, "%s%s", root, path);
}

bool exists(const char *root, const char *path)
{
	char full[512];

	rooted(root, path, full, sizeof full);
	return access(full, F_OK) == 0;
}

bool read_line(const char *root, const char *path, char *buf, size_t size)
{
	char full[512];
	bool ok;

	rooted(root, path, full, sizeof full);
	FILE *f = fopen(full, "re");
	if (!f)
		return false;
	ok = fgets(buf, static_cast<int>(size), f) != nullptr;
	fclose(f);
	if (ok)
		buf[strcspn(buf, "\n")] = '\0';
	return ok;
}

/* readlinkat, because a fortified readlink becomes __readlink_chk, which
 * umockdev's preload does not catch. */
bool link_name(const char *root, const char *path, char *buf, size_t size)
{
	char full[512], target[512];

	rooted(root, path, full, sizeof full);
	ssize_t n = readlinkat(AT_FDCWD, full, target, sizeof target - 1);
	if (n <= 0)
		return false;
	target[n] = '\0';
	const char *slash = strrchr(target, '/');
	copy(buf, size, slash ? slash + 1 : target);
	return true;
}

/* Read as text, which a static build reads as well as a dynamic one. */
bool id_name(const char *root, const char *file, unsigned id, char *buf, size_t size)
{
	char full[512], line[512];
	bool found = false;

	rooted(root, file, full, sizeof full);
	FILE *f = fopen(full, "re");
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
