/*
 * The explanations qorm-check can print, from its own tables, a line
 * each: "kind", the heading, fb0's name (empty for every other name), the
 * module, what it does with the mode and the fix; or "cause" and the
 * heading.  Fields are separated by tabs.
 */
#include <stdio.h>

#include "check.h"

static const char *text(const char *s)
{
	return s ? s : "";
}

int main()
{
	const struct fb_kind *k = fb_kinds;

	do
		printf("kind\t%s\t%s\t%s\t%s\t%s\n", k->heading, text(k->name), text(k->module),
		    k->does, k->remedy);
	while ((k++)->rule != NAME_ANY);
	for (int c = 0; c < CAUSES; c++) {
		if (!cause_heading[c]) {
			fprintf(stderr, "cause %d of enum cause has no heading in cause_heading\n", c);
			return 1;
		}
		printf("cause\t%s\n", cause_heading[c]);
	}
	return 0;
}
