#ifndef QORM_TESTS_EMULATED_FB_H
#define QORM_TESTS_EMULATED_FB_H

// A framebuffer driver scripted in C++, answering on an emulated /dev/fb0
// through umockdev: programs started with preload_environment() in their
// environment have their ioctls on the node handed to it.

#include <sys/types.h>

#include <string>
#include <vector>

#include <linux/fb.h>
#include <umockdev.h>

// How the driver answers: an errno for a refused request, and what it
// makes of a mode it accepts.
struct DriverScript {
	int get_errno = 0, put_errno = 0, get2_errno = 0;
	int put2_errno = 0;     // for every write after the first
	void (*settle)(fb_var_screeninfo &) = nullptr;
	bool scribble = false;  // writes other values into the write's argument
	// Puts a mode it is asked to test in force, as a driver that rewrites
	// activate in its check has the kernel do.
	bool applies_test = false;
	const char *id = "Virtual FB";  // the name FBIOGET_FSCREENINFO gives
	// The testbed's devices in umockdev's text, in place of a vfb's fb0
	// with its node; with no node, what sysfs holds.
	const char *sysfs = nullptr;
	__u32 visual = FB_VISUAL_TRUECOLOR;  // the one FBIOGET_FSCREENINFO gives
	// Changes the console's mode into the one in force before the run.
	void (*before)(fb_var_screeninfo &) = nullptr;
};

// The mode in force before a run: a panned 640x480 console at 8 bits per
// pixel, with a test and a deferred flag in activate and every other field
// a distinct value, so that a field lost or moved on the way shows.
fb_var_screeninfo console_mode();

struct Driver {
	explicit Driver(const DriverScript &s) : script(s), mode(console_mode())
	{
		if (s.before)
			s.before(mode);
		initial = mode;
	}

	DriverScript script;
	fb_var_screeninfo mode;                 // in force
	fb_var_screeninfo initial;              // in force before the run
	fb_var_screeninfo received{};           // the record of the last write
	std::vector<fb_var_screeninfo> writes;  // the record of every write
	std::vector<unsigned long> requests;    // every request, in order
	std::string fault;                      // what went wrong in the emulation
};

struct EmulatedFb {
	UMockdevTestbed *bed = nullptr;
	UMockdevIoctlBase *handler = nullptr;
	int dev = -1;  // the node's other side: what is written into it
};

// Makes a testbed, with a /dev/fb0 answered by `driver` when `node`, and
// the devices of the driver's script.
bool emulated_fb_start(EmulatedFb *fb, Driver *driver, bool node, std::string *error);
void emulated_fb_stop(EmulatedFb *fb);

// LD_PRELOAD and UMOCKDEV_DIR for a program to run in the testbed.
std::vector<std::string> preload_environment(EmulatedFb *fb);

// The testbed's folder, which holds its sys/ and dev/.
std::string testbed_root(EmulatedFb *fb);

// Answers the emulated device until the child `pid` has exited; returns
// its wait status.
int wait_answering(pid_t pid);

#endif
