// Usage: fbcmap
// Prints the colour map of /dev/fb0 as the driver holds it: its visual,
// its length, then each run of entries with the same red, green and blue
// (16 bits each, in hex) as "FIRST-LAST: RED GREEN BLUE", or "FIRST: ..."
// for an entry of its own.  On a direct
// colour framebuffer the map turns each channel's value into the intensity
// shown, so a program that draws there sees its colours through it.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/ioctl.h>

#include <linux/fb.h>

static int fail(const char *step)
{
	perror(step);
	return 1;
}

int main()
{
	struct fb_fix_screeninfo f;
	static uint16_t red[256], green[256], blue[256];
	struct fb_cmap map = {0, 256, red, green, blue, nullptr};
	int fd;

	if ((fd = open("/dev/fb0", O_RDWR)) < 0)
		return fail("open /dev/fb0");
	if (ioctl(fd, FBIOGET_FSCREENINFO, &f) != 0)
		return fail("FBIOGET_FSCREENINFO");
	if (ioctl(fd, FBIOGETCMAP, &map) != 0)
		return fail("FBIOGETCMAP");
	static const char *const visuals[] = {"mono01", "mono10", "truecolor",
					      "pseudocolor", "directcolor", "static pseudocolor"};
	if (f.visual < sizeof visuals / sizeof *visuals)
		printf("visual %s, %u entries\n", visuals[f.visual], map.len);
	else
		printf("visual %u, %u entries\n", f.visual, map.len);
	for (unsigned i = 0, first = 0; i < map.len; i++) {
		bool last = i + 1 == map.len || red[i + 1] != red[i] ||
			    green[i + 1] != green[i] || blue[i + 1] != blue[i];
		if (!last)
			continue;
		if (first < i)
			printf("%u-", first);
		printf("%u: %04x %04x %04x\n", i, red[i], green[i], blue[i]);
		first = i + 1;
	}
	return 0;
}
