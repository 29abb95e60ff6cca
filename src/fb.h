#ifndef QORM_FB_H
#define QORM_FB_H

#include <linux/fb.h>

/* Opens /dev/fb0 for reading and writing above the standard streams;
 * returns the descriptor, or -1 with errno set. */
int open_device(void);

/* Puts the mode `v` and reads into `got` the mode then in force: a driver
 * adjusts the record it is handed to its liking, and only a fresh read
 * tells what is in force.  A request refused is told as perror tells it,
 * under its label, and the answer is false. */
bool put_and_read(int fd, struct fb_var_screeninfo *v, struct fb_var_screeninfo *got,
    const char *put_label, const char *get_label);

/* The line qorm prints of a mode, under the program's name, and the
 * warning when the mode is not the one asked for. */
void print_mode(const char *prog, const struct fb_var_screeninfo *v);
void print_not_as_requested(const char *prog);

#endif
