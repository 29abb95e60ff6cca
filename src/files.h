#ifndef QORM_FILES_H
#define QORM_FILES_H

#include <stddef.h>

/*
 * qorm-check reads the system's files under a root folder: "" in use, and
 * a fixture tree where its tests hand one in.  A path names the file as on
 * the system, "/proc/cmdline"; the root goes before it.
 */

/* Copies a string into a buffer, cut to its size. */
void copy(char *buf, size_t size, const char *s);

/* The path of a file under the root. */
void rooted(const char *root, const char *path, char *buf, size_t size);

bool exists(const char *root, const char *path);

/* The first line of a small file, without its newline; false when there
 * is none. */
bool read_line(const char *root, const char *path, char *buf, size_t size);

/* The last part of what a sysfs link points to: a driver's or a device's
 * name. */
bool link_name(const char *root, const char *path, char *buf, size_t size);

/* The name of a user or group by its number, from a file laid out as
 * /etc/passwd and /etc/group are. */
bool id_name(const char *root, const char *file, unsigned id, char *buf, size_t size);

#endif
