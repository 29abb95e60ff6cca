# shellcheck shell=bash disable=SC2034,SC2154 # the state steps.sh names
# The kinds, the column boot of `cases` (`kinds`), sourced by run-case:
# kind_KIND boots one with the steps of steps.sh; kind_enable,
# kind_disable and kind_inittab say what qorm's states (states.sh) mean for
# each, at the step named.

# What turns qorm on, for the kind's init: systemd's unit, QORM=y for
# initramfs-tools, update-rc.d for sysvinit and the package on OpenRC,
# OpenRC's own service, dracut's module; for busybox, rcS runs S15qorm.
kind_enable() {
	case $1/$boot in
	initramfs/initramfs | initramfs/both) echo QORM=y >"$root/etc/initramfs-tools/conf.d/qorm" ;;
	installed/systemd | installed/both | installed/initramfs) systemctl --root="$root" --quiet enable qorm.service ;;
	installed/dracut-systemd)
		systemctl --root="$root" --quiet enable qorm.service
		dracut_module ;;
	installed/dracut) dracut_module ;;
	installed/sysvinit | installed/openrc-package) inroot update-rc.d qorm enable ;;
	installed/openrc) chroot "$root" rc-update add qorm default >/dev/null ;;
	esac
}
dracut_module() { echo 'add_dracutmodules+=" qorm "' >"$root/etc/dracut.conf.d/qorm.conf"; }

# None of them; busybox gets the LSB script, which rcS does not run.
kind_disable() {
	case $1/$boot in
	root/busybox) init_script=sysvinit ;;
	esac
}

# busybox init without rcS: the driver's script and qorm's in the inittab.
kind_inittab() {
	[ "$1/$boot" = installed/busybox ] || return 0
	echo '::sysinit:/etc/init.d/S10vfb' >>"$root/etc/inittab"
	echo '::sysinit:/etc/init.d/S15qorm start' >>"$root/etc/inittab"
	rm "$root/etc/init.d/rcS"
}

# Debian booted from a disk with the package installed.
kind_systemd() {
	make_root
	add_kernel
	install_package
	make_disk
	small_initrd
	boot_disk "$initrd"
}

# The initramfs that installing the package had update-initramfs make,
# booted without a root: the test's scripts in it mark the console, report
# and power off before a root is looked for.
kind_initramfs() {
	local scripts
	make_root
	add_kernel
	scripts=$root/etc/initramfs-tools/scripts
	install -D -m 0755 "$here/guest/initramfs-console" "$scripts/init-top/zz-console"
	install -D -m 0755 "$here/guest/initramfs-report" "$scripts/init-premount/zz-report"
	make_initrd
	install_package
	lsinitramfs "$initrd" >"$work/initrd.list"
	grep qorm "$work/initrd.list" >"$work/image" || [ $? -eq 1 ]
	boot 180 -m 256 -kernel "$kernel" -initrd "$initrd" -append "$(cmdline image)"
}

# Debian from the disk through an initramfs with the hook, which needs the
# modules for the disk and its file system as well.
kind_both() {
	make_root virtio_pci virtio_blk ext4
	add_kernel
	make_initrd virtio_pci virtio_blk ext4
	install_package
	make_disk
	boot_disk "$initrd"
}

# Debian with sysvinit from the disk, through the small initramfs: qorm
# from the package, whose maintainer scripts install the script off.
kind_sysvinit() {
	unpack_root
	package
	inroot dpkg -i /tmp/qorm.deb
	boot_sysv_disk
}
# The same with OpenRC in place of its rc, qorm from an install with its
# service; or from the package.
kind_openrc() {
	unpack_openrc_root
	install_tree openrc openrc
	boot_sysv_disk
}
kind_openrc_package() {
	unpack_openrc_root
	package
	inroot dpkg -i /tmp/qorm.deb
	boot_sysv_disk
}
# Under OpenRC, Debian's scripts for what this machine has none of (a
# backlight, a clock to keep, NFS, fsck) only take the emulated machine's
# time.
unpack_openrc_root() {
	unpack_root
	rm -f "$root/etc/runlevels/sysinit/brightness" "$root/etc/runlevels/sysinit/hwclock.sh" \
		"$root/etc/runlevels/sysinit/mountnfs.sh" "$root/etc/runlevels/sysinit/mountnfs-bootclean.sh" \
		"$root/etc/runlevels/sysinit/checkfs.sh"
}
boot_sysv_disk() {
	finish_sysv_root
	add_modules vfb
	make_disk
	small_initrd
	boot_disk "$initrd"
}

# The sysvinit root through an initramfs dracut makes in it.
kind_dracut() {
	unpack_root
	package
	inroot dpkg -i /tmp/qorm.deb
	finish_sysv_root
	add_modules vfb virtio_pci virtio_blk ext4
	boot_dracut_image
}

# Debian with systemd and Debian's dracut in place of initramfs-tools: the
# image dracut makes there has systemd, which runs the hooks from dracut's
# units.  dracut's trigger would make an image for a kernel in /boot as
# the package is installed: the case makes its own.
kind_dracut_systemd() {
	make_root virtio_pci virtio_blk ext4
	install_package
	boot_dracut_image
}

# An initramfs run by busybox init: the modules of vfb and busybox's own
# programs, qorm installed with the S-script for rcS to run, or as qorm's
# state says; the driver loaded by S10vfb.  The test's scripts mark the
# console and report what the kernel log holds.
kind_busybox() {
	local busybox=/bin/busybox
	if [ ! -x "$busybox" ] || readelf -l "$busybox" | grep -q 'program interpreter'; then
		skip "no static busybox at $busybox (Debian package busybox-static)"
	fi
	[ "$libc" = glibc ] || need musl-gcc musl-tools
	busybox_qorm
	cp "$busybox" "$root/bin/busybox"
	ln -s busybox "$root/bin/sh"
	ln -s bin/busybox "$root/init"
	cp "$here/guest/initramfs-console" "$here/guest/initramfs-report" "$root/bin/"
	cp "$here/guest/busybox-rcS" "$root/etc/init.d/rcS"
	{
		echo '#!/bin/sh'
		driver busybox
	} >"$root/etc/init.d/S10vfb"
	chmod 0755 "$root/etc/init.d/S10vfb"
	printf '::sysinit:%s\n' '/bin/busybox --install -s' '/bin/mount -t proc proc /proc' \
		'/bin/mount -t devtmpfs devtmpfs /dev' /bin/initramfs-console >"$root/etc/inittab"
	state installed
	[ ! -e "$root/etc/init.d/rcS" ] || echo '::sysinit:/etc/init.d/rcS' >>"$root/etc/inittab"
	echo '::sysinit:/bin/initramfs-report' >>"$root/etc/inittab"
	vm_initramfs "$root" "$work/initrd"
	ls "$root/etc/init.d" >"$work/image"
	pvh_kernel
	boot 120 -m 256 -kernel "$kernel" -initrd "$work/initrd" -append "$(cmdline image)"
}
# The static build of the case's C library, from its preset, with the
# script as busybox's rcS runs it, or as the state says: of the files
# installed, the image takes the program, the script and what it runs.
busybox_qorm() {
	local preset=static
	init_script=busybox
	state root
	[ "$libc" = glibc ] || preset=musl
	root=$work/stage
	install_tree "$init_script-$libc" "$init_script" --preset "$preset"
	root=$work/root
	mkdir -p "$root/bin" "$root/etc/init.d" "$root/proc" "$root/dev" "$root/lib/modules" \
		"$root/usr/bin" "$root/usr/libexec/qorm"
	cp "$work/stage/usr/bin/qorm" "$work/stage/usr/bin/qorm-check" "$root/usr/bin/"
	cp "$work/stage/usr/libexec/qorm/at-boot" "$root/usr/libexec/qorm/"
	cp "$work/stage"/etc/init.d/* "$root/etc/init.d/"
	echo "qorm in the image: $libc, $(stat -c %s "$root/usr/bin/qorm") bytes"
}
