# shellcheck shell=bash disable=SC2034,SC2154 # the state named below
# The steps the kinds share, sourced by run-case, and the state they share.
#
# The state, each variable set by whom and read by whom:
#   build cache case expected libc row here top release
#             run-case, from its arguments; read everywhere
#   boot qorm driver program
#             run-case, the row's columns; each read only in the file of
#             its column (kinds.sh, states.sh, drivers.sh, programs.sh)
#   args      run-case, the row's; appended to by the drivers' step
#             machine, programs.sh (the unit the guest waits for), a
#             program's setup and boot_dracut_image; read by cmdline
#   init      run-case, the kind's column init; read by programs.sh
#   case_root run-case, the kind's column root, or programs.sh, the
#             program's for the kind's init; read by roots.sh
#   kernel version vfb vfb_options
#             run-case (pvh_kernel replaces kernel); read by the steps
#   work      work_folder; everyone's temporary files
#   deb       fixture_deb; read by package
#   root_tar preinstalled
#             roots.sh (the case's root), states.sh (release-upgrade); read
#             by make_root and the kinds
#   root      make_root and the kinds; the root being made, read by every
#             step after
#   initrd    make_initrd, small_initrd; read by the kinds
#   init_script
#             kinds.sh, states.sh (disabled); read by kind_busybox
#   qemu_vga  run-case, the drivers' step machine; read by boot
#   verdict screens last_screen
#             programs.sh and a program's setup; read by verdict.sh
#   console   run-case, the kind's column console; read by verdict.sh

# call COLUMN VALUE [STEP]: the function that gives VALUE of the column
# COLUMN of `cases` its meaning, at the kind's step STEP.
call() {
	local fn=$1_${2//[-.]/_}
	declare -F "$fn" >/dev/null || { echo "no function $fn in $here for the $1 '$2'" >&2; exit 2; }
	shift 2
	"$fn" "$@"
}
state() { call qorm "$qorm" "$1"; }
driver() { call driver "$driver" "$1"; }

# The kernel's command line: the root on the disk, or none for an image
# that reports and powers off before it looks for one; the case's
# arguments after, and vm's own at the end.
cmdline() {
	case $1 in
	disk) echo "root=/dev/vda rw $args" ;;
	image) echo "quiet $args" ;;
	esac
}

# The tests whose work the kind boots (`kinds`): the roots, made here where
# the case runs alone, and the package.
fixture() {
	case $1 in
	boot_rootfs) "$here/rootfs" "$cache" || exit ;;
	boot_rootfs_*) "$here/rootfs" "$cache" "${1#boot_rootfs_}" || exit ;;
	deb) deb=$(ls "$build"/tests/package/deb/"$(dpkg --print-architecture)"/qorm_[0-9]*.deb 2>/dev/null) ||
		{ echo "no Debian package in $build/tests/package/deb: the package suite's build did not make it"; exit 1; } ;;
	esac
}

# The Debian package the package suite built, and the same package with a
# higher version, for an upgrade.
package() {
	cp "$deb" "$root/tmp/qorm.deb"
	mkdir "$work/up"
	dpkg-deb -R "$deb" "$work/up"
	sed -i 's/^Version: .*/&+1/' "$work/up/DEBIAN/control"
	dpkg-deb -b "$work/up" "$root/tmp/qorm-up.deb" >/dev/null
}
inroot() {
	chroot "$root" "$@" >"$work/chroot.log" 2>&1 || { cat "$work/chroot.log"; exit 1; }
}

# The case's root unpacked, qorm's state at its step root first.
unpack_root() {
	state root
	root=$work/root
	mkdir "$root"
	tar -C "$root" -xf "$root_tar"
}

# Debian's root filesystem with the package and the modules the case
# loads: vfb with its options, the case's driver, and MODULES.
make_root() {
	unpack_root
	package
	add_modules vfb "$@"
}

# This machine's kernel in the root's /boot.
add_kernel() { cp "$kernel" "/boot/config-$version" "$root/boot/"; }

# The modules named, the driver's and those they need, from this machine's
# kernel, into the root; the vfb module's options, the driver's settings;
# the host name.
add_modules() {
	local extra
	extra=$(driver modules)
	# shellcheck disable=SC2086 # one module a word
	"$here/../common/copy-modules" "$root" "$version" "$@" $extra
	echo "options vfb $vfb_options" >"$root/etc/modprobe.d/vfb.conf"
	mkdir -p "$root/etc/modules-load.d"
	driver root
	echo qorm-test >"$root/etc/hostname"
}

# The package installed as a user does, after the initramfs's settings: its
# trigger has update-initramfs refresh the image.  The case's machine-id,
# qorm's state, the report unit and the program.
install_package() {
	[ -n "$preinstalled" ] || inroot dpkg -i /tmp/qorm.deb
	echo qorm-test >"$root/etc/hostname"
	echo 5c0b5fbb1e7c4b1f8e2d3a4b5c6d7e8f >"$root/etc/machine-id"
	install -m 0755 "$here/guest/qorm-report" "$root/usr/local/sbin/qorm-report"
	install -m 0644 "$here/guest/qorm-report.service" "$root/etc/systemd/system/"
	systemctl --root="$root" --quiet enable qorm-report.service
	# No one logs in, and the disk is new: the login prompts and the clean-up
	# of ext4's snapshots only take the emulated machine's time.
	systemctl --root="$root" --quiet mask getty-static.service getty@tty1.service \
		serial-getty@ttyS0.service e2scrub_reap.service
	state installed
	install_program
}

# qorm's state, the program and the test's report, run from inittab once
# the runlevel is up, in a root without systemd.
finish_sysv_root() {
	state installed
	install_program
	install -m 0755 "$here/guest/sysv-report" "$root/usr/local/sbin/sysv-report"
	echo 'qr:2345:once:/usr/local/sbin/sysv-report' >>"$root/etc/inittab"
}

# A disk of the root.
make_disk() {
	mke2fs -q -t ext4 -L root -d "$root" "$work/disk" 1G >"$work/mke2fs.log" 2>&1 ||
		{ cat "$work/mke2fs.log"; exit 1; }
}

# A build of qorm's own, configured with QORM_INIT=KIND and the options
# after it, kept in CACHE_DIR and brought up to date by each case, installed
# into the root, stripped.  TREE names the build.
install_tree() {
	local tree=$cache/init-$1 kind=$2
	shift 2
	{
		flock 9
		cmake -S "$top" -B "$tree" "$@" -DQORM_INIT="$kind" -DBUILD_TESTING=OFF &&
			cmake --build "$tree" &&
			DESTDIR="$root" cmake --install "$tree" --prefix /usr --component Unspecified --strip
	} 9>"$tree.lock" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
}

# The root's initramfs-tools set up as the case says, with the modules
# named, and its image made before qorm is installed.
make_initrd() {
	local conf=$root/etc/initramfs-tools
	printf '%s\n' MODULES=list BUSYBOX=y KEYMAP=n COMPRESS=gzip >"$conf/conf.d/test"
	: >"$conf/modules"
	if [ $# -gt 0 ]; then
		printf '%s\n' "$@" >"$conf/modules"
	fi
	driver initramfs
	state initramfs
	inroot update-initramfs -c -k "$version"
	initrd=$root/boot/initrd.img-$version
}

# The initramfs that mounts the root disk and loads nothing else, made once
# for the kernel in CACHE_DIR, by the suite's root's initramfs-tools before
# any case changes it: the machine's own image loads every driver it has
# to find a disk, which took 4 to 11 s of each boot.
small_initrd() {
	local image=$cache/initrd-$release-$version rc=0
	{
		flock 9
		[ -f "$image" ] || make_small_initrd "$image"
	} 9>"$image.lock" >"$work/small-initrd.log" 2>&1 || rc=$?
	[ "$rc" -eq 0 ] || { cat "$work/small-initrd.log"; exit "$rc"; }
	initrd=$image
}
# make_small_initrd IMAGE: each step checked, since set -e is off in a
# command whose status the caller tests.
make_small_initrd() {
	local dir=$work/initrd-root conf=$work/initrd-root/etc/initramfs-tools
	mkdir "$dir" &&
		tar -C "$dir" -xf "$cache/rootfs-$release.tar" &&
		"$here/../common/copy-modules" "$dir" "$version" virtio_pci virtio_blk ext4 &&
		cp "/boot/config-$version" "$dir/boot/" &&
		printf '%s\n' MODULES=list BUSYBOX=y KEYMAP=n COMPRESS=gzip >"$conf/conf.d/test" &&
		printf '%s\n' virtio_pci virtio_blk ext4 >"$conf/modules" &&
		chroot "$dir" update-initramfs -c -k "$version" &&
		cp "$dir/boot/initrd.img-$version" "$1.new" &&
		mv "$1.new" "$1" &&
		rm -rf "$dir"
}

# Debian from the disk, through the initramfs INITRD.
boot_disk() {
	pvh_kernel
	boot 300 -m 512 -drive "file=$work/disk,if=virtio,format=raw" \
		-kernel "$kernel" -initrd "$1" -append "$(cmdline disk)"
}

# The root from the disk, through an initramfs dracut makes in it, of the
# drivers for the disk and vfb, which it loads before its pre-mount hooks.
# The options of vfb are the kernel's arguments: modprobe reads them there.
boot_dracut_image() {
	cat >"$root/etc/dracut.conf.d/test.conf" <<-EOC
		hostonly="no"
		drivers+=" virtio_pci virtio_blk ext4 vfb "
		force_drivers+=" vfb "
		compress="gzip"
	EOC
	# shellcheck disable=SC2016 # the root and version are the inner shell's
	unshare -m sh -c 'mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" &&
		mount -t sysfs sysfs "$1/sys" && chroot "$1" dracut -q --kver "$2" /initrd' \
		sh "$root" "$version" >"$work/dracut.log" 2>&1 || { cat "$work/dracut.log"; exit 1; }
	# dracut keeps its hooks under usr/lib/dracut before version 106, under
	# var/lib/dracut from it on: the hook's place among them is compared,
	# and the unit that runs them where systemd is in the image.
	chroot "$root" lsinitrd /initrd >"$work/initrd.list"
	awk '/qorm/ || (/\/dracut-pre-mount\.service$/ && !/ -> /) { print $NF }' "$work/initrd.list" |
		sed -E 's|^(usr\|var)/lib/dracut/hooks/|DRACUT/hooks/|' | sort >"$work/image"
	mv "$root/initrd" "$work/initrd"
	make_disk
	args="$args vfb.vfb_enable=1 vfb.videomemorysize=4194304"
	boot_disk "$work/initrd"
}

# The kernel as vm_kernel chooses it, its ELF image made once into
# CACHE_DIR.
pvh_kernel() {
	vm_kernel "$kernel" "$cache/vmlinux-$version" "$args"
	kernel=$vm_kernel
}

# The machine, with the case's display.  With a program, once the guest
# says it has drawn, the host takes what the display shows and ends it;
# the program's screens before that are taken as the guest asks.
boot() {
	local seconds=$1
	shift
	[ -z "$verdict" ] || vm_screen=$work/screen.ppm
	vm "$work" "$seconds" "${qemu_vga[@]}" "$@"
}
