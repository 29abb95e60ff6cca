/*
 * Answers framebuffer ioctls made by a child process out of a Driver held in this one.
 * emulated_fb_start builds the testbed and ties on_ioctl to the node, preload_environment gives
 * the child the variables to reach it, and wait_answering runs the main loop that on_ioctl is
 * called from. on_ioctl follows the script and records requests, writes and the mode in the
 * Driver, which can be inspected once the child has exited. emulated_fb_stop comes last.
 */
#include "emulated_fb.h"

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

fb_var_screeninfo console_mode()
{
	fb_var_screeninfo v;
	uint32_t w[sizeof v / sizeof(uint32_t)];
	// Filling word by word gives the reserved fields values of their own too; grayscale, the
	// eighth word, becomes 0x5a000007.
	for (size_t i = 0; i < sizeof v / sizeof(uint32_t); i++)
		w[i] = 0x5a000000u + static_cast<uint32_t>(i);
	memcpy(&v, w, sizeof v);
	v.xres = 640;
	v.yres = 480;
	v.xres_virtual = 640;
	v.yres_virtual = 1440;
	v.xoffset = 0;
	v.yoffset = 480;
	v.bits_per_pixel = 8;
	// Under FB_ACTIVATE_MASK this is 2 | 1 = 3, which differs from FB_ACTIVATE_TEST, so on_ioctl
	// puts a record written back with activate untouched in force.
	v.activate = FB_ACTIVATE_TEST | FB_ACTIVATE_NXTOPEN | FB_ACTIVATE_VBL;
	return v;
}

static gboolean on_ioctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer p)
{
	Driver *d = static_cast<Driver *>(p);
	const DriverScript &s = d->script;
	unsigned long req = umockdev_ioctl_client_get_request(client);
	GError *error = nullptr;
	int fail = 0;

	// Logged before anything can fail, so refused and unknown requests are listed too, and the
	// count of reads below includes the current one.
	d->requests.push_back(req);
	// The framebuffer requests carry no size: the argument is a pointer to
	// the record, resolved here with the record's own size.
	UMockdevIoctlData *rec = umockdev_ioctl_data_resolve(
	    umockdev_ioctl_client_get_arg(client), 0,
	    req == FBIOGET_FSCREENINFO ? sizeof(fb_fix_screeninfo) : sizeof(fb_var_screeninfo),
	    &error);
	if (!rec) {
		d->fault = std::string("cannot resolve the ioctl argument: ") + error->message;
		g_error_free(error);
		umockdev_ioctl_client_complete(client, -1, EFAULT);
		return TRUE;
	}
	if (req == FBIOGET_VSCREENINFO) {
		size_t gets = 0;
		for (unsigned long r : d->requests)
			gets += r == FBIOGET_VSCREENINFO;
		// After a read, a write and a read, gets is 2 and get2_errno decides, as it does for later
		// reads.
		fail = gets == 1 ? s.get_errno : s.get2_errno;
		if (!fail)
			umockdev_ioctl_data_update(rec, 0,
			    reinterpret_cast<guint8 *>(&d->mode), sizeof d->mode);
	} else if (req == FBIOPUT_VSCREENINFO) {
		// Kept as the client sent it, since settle changes a copy; a refused write is recorded as
		// well.
		memcpy(&d->received, rec->data, sizeof d->received);
		d->writes.push_back(d->received);
		fail = d->writes.size() == 1 ? s.put_errno : s.put2_errno;
		if (!fail) {
			fb_var_screeninfo v = d->received;
			if (s.settle)
				s.settle(v);
			// A test hands the adjusted record back and leaves the
			// mode in force alone.
			if ((d->received.activate & FB_ACTIVATE_MASK) != FB_ACTIVATE_TEST ||
			    s.applies_test)
				d->mode = v;
			// The kernel copies its adjusted record back into the
			// argument; a scribbling driver puts something else there.
			fb_var_screeninfo junk;
			memset(&junk, 0x11, sizeof junk);
			umockdev_ioctl_data_update(rec, 0,
			    reinterpret_cast<guint8 *>(s.scribble ? &junk : &v),
			    sizeof junk);
		}
	} else if (req == FBIOGET_FSCREENINFO) {
		fb_fix_screeninfo fix{};
		// As the kernel's drivers fill it: not ended by a zero when
		// the name takes all 16 bytes.
		memcpy(fix.id, s.id, strnlen(s.id, sizeof fix.id));
		fix.smem_len = 4u << 20;
		fix.visual = s.visual;
		umockdev_ioctl_data_update(rec, 0, reinterpret_cast<guint8 *>(&fix), sizeof fix);
	} else {
		fail = ENOTTY;
	}
	// The client waits in its ioctl until this call, so the record has to be updated before it.
	umockdev_ioctl_client_complete(client, fail ? -1 : 0, fail);
	g_object_unref(rec);
	return TRUE;
}

bool emulated_fb_start(EmulatedFb *fb, Driver *driver, bool node, std::string *error)
{
	GError *e = nullptr;

	fb->bed = umockdev_testbed_new();
	if (driver->script.sysfs &&
	    !umockdev_testbed_add_from_string(fb->bed, driver->script.sysfs, &e))
		goto fail;
	if (!node)
		return true;
	if (!driver->script.sysfs && !umockdev_testbed_add_from_string(fb->bed,
	    "P: /devices/platform/vfb.0/graphics/fb0\n"
	    "N: fb0\n"
	    "E: DEVNAME=/dev/fb0\n"
	    "E: SUBSYSTEM=graphics\n"
	    "A: dev=29:0\n"
	    "A: name=Virtual FB\n"
	    "L: device=../../../vfb.0\n"
	    "\n"
	    "P: /devices/platform/vfb.0\n"
	    "E: SUBSYSTEM=platform\n"
	    "E: DRIVER=vfb\n"
	    "L: driver=../../../bus/platform/drivers/vfb\n", &e))
		goto fail;
	fb->handler = static_cast<UMockdevIoctlBase *>(
	    g_object_new(UMOCKDEV_TYPE_IOCTL_BASE, nullptr));
	// The handler keeps a bare pointer to driver, which must outlive it.
	g_signal_connect(fb->handler, "handle-ioctl", G_CALLBACK(on_ioctl), driver);
	if (!umockdev_testbed_attach_ioctl(fb->bed, "/dev/fb0", fb->handler, &e))
		goto fail;
	fb->dev = umockdev_testbed_get_dev_fd(fb->bed, "/dev/fb0");
	// No GError is set here, so the message is written directly; the fail path would dereference a
	// null e.
	if (fb->dev < 0) {
		*error = "the emulated node has no other side to read";
		return false;
	}
	return true;
fail:
	*error = e->message;
	g_error_free(e);
	return false;
}

// Takes a partly started fb as well, skipping pointers not yet set, and the reset lets it be
// called twice.
void emulated_fb_stop(EmulatedFb *fb)
{
	if (fb->handler)
		g_object_unref(fb->handler);
	if (fb->bed)
		g_object_unref(fb->bed);
	*fb = EmulatedFb{};
}

std::string testbed_root(EmulatedFb *fb)
{
	gchar *root = umockdev_testbed_get_root_dir(fb->bed);
	std::string s = root;
	g_free(root);
	return s;
}

std::vector<std::string> preload_environment(EmulatedFb *fb)
{
	return {
		std::string("LD_PRELOAD=") + UMOCKDEV_PRELOAD,
		"UMOCKDEV_DIR=" + testbed_root(fb),
	};
}

// Blocking in waitpid instead would hang: the child can be waiting in an ioctl that only this
// process's main loop answers.
int wait_answering(pid_t pid)
{
	struct Exit {
		int status = 0;
		bool done = false;
	} exit;

	g_child_watch_add(pid, [](GPid, gint status, gpointer p) {
		static_cast<Exit *>(p)->status = status;
		static_cast<Exit *>(p)->done = true;
	}, &exit);
	// TRUE sleeps until there is an event. The loop ends only after the callback has run, so its
	// pointer to the local exit stays valid.
	while (!exit.done)
		g_main_context_iteration(nullptr, TRUE);
	return exit.status;
}
