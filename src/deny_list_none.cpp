/* A build without libkmod cannot read modprobe's deny-lists as modprobe
 * does: it says so, once, where there was a device to read them for.  Nor
 * can it find a device's modules: of those it says nothing. */
#include <stdio.h>

#include "check.h"
#include "explain.h"

void explain_deny_list(const char *, const char *, const char *)
{
}

void explain_deny_lists_unread(int devices)
{
	if (devices)
		printf(PROG ": %s: not checked: this build of qorm-check has no libkmod to read modprobe's configuration\n",
		    cause_heading[DENY_LIST]);
}

bool explain_native_driver(const char *, const char *, const char *, const char *)
{
	return false;
}
