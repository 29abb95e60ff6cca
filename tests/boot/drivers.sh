# shellcheck shell=bash disable=SC2034,SC2154 # the state steps.sh names
# The drivers, the column driver of `cases`, sourced by run-case, each
# called at the kind's steps: machine, QEMU's display and the kernel's
# arguments; modules, the
# modules it copies into the root beside vfb, one a line; root, the root's
# settings for it; initramfs, initramfs-tools' list of modules; busybox,
# the lines of busybox's S10vfb; program, the settings of a program's
# root.  vfb's module and options are in every root.

# vfb, loaded at boot.
driver_vfb() {
	case $1 in
	root) echo vfb >"$root/etc/modules-load.d/vfb.conf" ;;
	initramfs) echo "vfb $vfb_options" >>"$root/etc/initramfs-tools/modules" ;;
	busybox) busybox_vfb ;;
	esac
}
# vfb, loaded once the system is up (guest/qorm-report and guest/sysv-report
# read the argument), or by busybox 3 seconds after S10vfb starts.
driver_vfb_late() {
	case $1 in
	machine) args="$args qorm_test.load=vfb" ;;
	busybox)
		echo '{ sleep 3'
		busybox_vfb
		echo '} &' ;;
	esac
}
# The lines that load vfb and the modules it needs, copied into the image.
busybox_vfb() {
	modprobe -S "$version" --show-depends vfb | while read -r how path _; do
		[ "$how" = insmod ] || continue
		cp "$path" "$root/lib/modules/"
		echo "insmod /lib/modules/$(basename "$path")"
	done | sed '$s/$/ '"$vfb_options"'/'
}
# The firmware's 1024x768 at 16 bits per pixel, which the case's vga= asks
# for.
driver_vesafb() {
	[ "$1" != machine ] || qemu_vga=(-vga std)
}
# The DRM driver of QEMU's standard VGA, through its framebuffer emulation.
driver_bochs() {
	case $1 in
	machine) qemu_vga=(-vga std) ;;
	modules) echo bochs ;;
	esac
}
# The fbdev driver of QEMU's ATI Rage 128, allowed by a file in /etc of the
# name of Debian's deny-list, without the driver's line; udev loads it for
# the card, and an initramfs from its list.
driver_aty128fb() {
	local list
	case $1 in
	machine) qemu_vga=(-vga none -device ati-vga) ;;
	modules) echo aty128fb ;;
	initramfs) echo aty128fb >>"$root/etc/initramfs-tools/modules" ;;
	root)
		list=$root/lib/modprobe.d/fbdev-blacklist.conf
		grep -qx 'blacklist aty128fb' "$list" || { echo "$list does not deny aty128fb"; exit 1; }
		sed '/^blacklist aty128fb$/d' "$list" >"$root/etc/modprobe.d/fbdev-blacklist.conf" ;;
	esac
}
# The same card booted with vga=0x317: vesafb makes /dev/fb0 at 1024x768 at
# 16 bits per pixel first, then udev's coldplug loads aty128fb, which takes
# the card over from it, and a new /dev/fb0 comes.
driver_vesafb_aty128fb() {
	[ "$1" != machine ] || args="$args vga=0x317"
	driver_aty128fb "$1"
}
# The same, with aty128fb left out of the initramfs, as an image made where
# the hook cannot see the card: vesafb's /dev/fb0 is there until the root's
# udev loads the driver.
driver_vesafb_aty128fb_root() {
	[ "$1" = initramfs ] || driver_vesafb_aty128fb "$1"
}
# The same card with Debian's deny-list in force, as kmod installs it, and
# the driver named in modules-load.d all the same.  No /dev/fb0 is to come,
# and a driver loaded all the same would show in systemd-modules-load's
# lines: the program's wait for it, which times out, need not give a busy
# machine a minute.
driver_aty128fb_denied() {
	case $1 in
	machine) qemu_vga=(-vga none -device ati-vga) ;;
	modules) echo aty128fb ;;
	root) echo aty128fb >"$root/etc/modules-load.d/aty128fb.conf" ;;
	program) printf '[Unit]\nJobRunningTimeoutSec=20s\n' >"$root/etc/systemd/system/dev-fb0.device.d/zz-denied.conf" ;;
	esac
}
# No driver: no /dev/fb0 comes.
driver_none() { :; }
