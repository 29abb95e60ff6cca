// Usage: with-fb0 COMMAND [ARG...]
// Runs COMMAND with an emulated /dev/fb0 whose driver grants every mode it
// is given, as a program would meet it on a machine; exits as COMMAND does.
// The emulation's own preload library runs in COMMAND too, at its own cost.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "emulated_fb.h"

int main(int argc, char **argv)
{
	if (argc < 2) {
		fputs("usage: with-fb0 COMMAND [ARG...]\n", stderr);
		return 2;
	}
	Driver driver{ DriverScript{} };
	EmulatedFb fb;
	std::string error;
	if (!emulated_fb_start(&fb, &driver, true, &error)) {
		fprintf(stderr, "with-fb0: %s\n", error.c_str());
		return 2;
	}
	for (const std::string &var : preload_environment(&fb))
		putenv(strdup(var.c_str()));

	pid_t pid = fork();
	if (pid == 0) {
		execvp(argv[1], argv + 1);
		perror(argv[1]);
		_exit(127);
	}
	if (pid < 0) {
		perror("fork");
		return 2;
	}
	int status = wait_answering(pid);
	emulated_fb_stop(&fb);
	if (!driver.fault.empty())
		fprintf(stderr, "with-fb0: %s\n", driver.fault.c_str());
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
