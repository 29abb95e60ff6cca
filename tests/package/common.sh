# What the package suite's checks share.  A check sources it, with its
# arguments, from tests/package:
#   CHECK DEB_DIR ARCH [ROOT_CACHE]
# The Debian package for the Debian architecture ARCH is in DEB_DIR, where
# package.build_ARCH puts it; the roots the checks install it in are made
# once into ROOT_CACHE, the boot suite's folder of the build tree.
# shellcheck shell=sh disable=SC2034 # the checks read what it sets
top=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/common/harness.sh
. "$top/tests/common/harness.sh"
[ $# -ge 2 ] || { echo "usage: $0 DEB_DIR ARCH [ROOT_CACHE]" >&2; exit 2; }
src=$top debs=$1 arch=$2 cache=${3:-}
work_folder
version=$(sed -n 's/^project(qorm VERSION \([0-9.]*\)$/\1/p' "$src/CMakeLists.txt")
deb=$debs/qorm_${version}_$arch.deb
dbgsym=$debs/qorm-dbgsym_${version}_$arch.deb
built() { [ -f "$deb" ] || skip "no $deb: package.build_$arch did not make it"; }
native() {
	[ "$arch" = "$(dpkg --print-architecture)" ] ||
		skip "the package is for $arch, this machine is $(dpkg --print-architecture)"
}
as_root() { [ "$(id -u)" -eq 0 ] || skip "$* needs root"; }
release=$(this_release)

# host_kernel: this machine's newest kernel in $kernel, its version in
# $kver.
host_kernel() {
	kernel=$(printf '%s\n' /boot/vmlinuz-* | sort -V | tail -n 1)
	[ -e "$kernel" ] || skip "no kernel in /boot (Debian package linux-image-amd64)"
	kver=${kernel#/boot/vmlinuz-}
}

# initramfs_root: update-initramfs ready in the root $root for this
# machine's kernel, whose image is $image: the kernel, its configuration
# and the module indexes, enough for an image of the listed modules alone.
initramfs_root() {
	host_kernel
	mkdir -p "$root/lib/modules/$kver"
	cp /lib/modules/"$kver"/modules.* "$root/lib/modules/$kver/"
	cp "$kernel" "/boot/config-$kver" "$root/boot/"
	printf '%s
' MODULES=list COMPRESS=gzip >"$root/etc/initramfs-tools/conf.d/test"
	image=$root/boot/initrd.img-$kver
}
# The link an administrator's systemctl enable makes.
link=etc/systemd/system/dev-fb0.device.wants/qorm.service

# package_root: the systemd root of this machine's release unpacked into
# $root, with the package and a build of it with a higher version under
# /tmp.
package_root() {
	as_root "a chroot"
	need chroot coreutils
	need unshare util-linux
	[ -n "$cache" ] || { echo "no ROOT_CACHE given" >&2; exit 2; }
	root_make "$cache" rootfs >/dev/null
	root=$work/root
	root_unpack "$cache/rootfs-$release.tar" "$root"
	cp "$deb" "$root/tmp/qorm.deb"
	mkdir "$work/up"
	dpkg-deb -R "$deb" "$work/up"
	sed -i "s/^Version: .*/Version: $version+1/" "$work/up/DEBIAN/control"
	dpkg-deb -b "$work/up" "$root/tmp/qorm-up.deb" >/dev/null
}
# inroot COMMAND [ARG...]: COMMAND in the root $root.
inroot() { root_enter "$root" "$@"; }
