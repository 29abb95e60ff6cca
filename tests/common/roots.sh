# Debian roots and the source tree's copy: made, cached, unpacked and
# entered in one place.  Sourced by harness.sh.
# shellcheck shell=sh

# root_make CACHE KIND [RELEASE]: makes CACHE/KIND-RELEASE.tar unless it is
# there, a minimal Debian of RELEASE (a code name; this machine's release
# unless named), with mmdebstrap's log shown only when it fails.  The kinds:
#   rootfs    systemd, udev, kmod, and initramfs-tools with busybox, without
#             documentation and translations (about 3 minutes); from the
#             same run dracut-RELEASE.tar, that root with Debian's dracut in
#             place of initramfs-tools, installed as apt does but without
#             the packages it recommends beyond systemd
#   sysvinit  sysvinit, udev, kmod and dracut and no systemd; from the same
#             run openrc-RELEASE.tar, with OpenRC in place of sysvinit's rc,
#             and openrc-kiosk-RELEASE.tar, that root with Qt's GUI library
#             for the kiosk programs, without the packages it recommends
#   kiosk     the rootfs root's packages but dracut, and what the boot
#             suite's kiosk programs run on: Qt's GUI library, which holds
#             its linuxfb platform, and Xorg with its fbdev driver and
#             xloadimage, without the packages they recommend
#   apt       Debian's base system with apt and the CA certificates, for a
#             machine of the release (tools/in-release)
# The release in the names keeps a root from serving another release;
# parallel runs wait for one build.  Skips when it cannot be built here.
root_make() {
	_cache=$1 _kind=$2 _release=${3:-$(this_release)}
	[ -n "$_release" ] || skip "this machine's release has no code name in /etc/os-release"
	_tar=$_cache/$_kind-$_release.tar
	# The roots the same run makes after the kind's, in the order its hooks
	# make them: each but the last from a hook's tar, the last mmdebstrap's
	# own.
	_more=
	# The package suite's roots mount apt's downloads on
	# /var/cache/apt/archives: the folder stays, without the packages.
	set -- --variant=minbase \
		--dpkgopt='path-exclude=/usr/share/doc/*' \
		--dpkgopt='path-exclude=/usr/share/man/*' \
		--dpkgopt='path-exclude=/usr/share/info/*' \
		--dpkgopt='path-exclude=/usr/share/locale/*'
	case $_kind in
	rootfs)
		_include=systemd-sysv,udev,kmod,initramfs-tools,busybox,fbi
		_more=dracut
		set -- "$@" --customize-hook="tar -C \"\$1\" --one-file-system --exclude=./var/lib/apt/lists/* --exclude=./var/cache/apt/*.bin --exclude=./var/cache/apt/archives/*.deb -cf \"$_tar.new\" ." \
			--customize-hook="chroot \"\$1\" apt-get install -y -q --no-install-recommends dracut" ;;
	sysvinit)
		# dracut recommends systemd, among others, and from Debian 13 on
		# udev depends on systemd unless systemd-standalone-sysusers is
		# there; with systemd, dracut would make an image that keeps it as
		# init.  The sysvinit root is kept as it is before OpenRC is
		# installed on top of it.  dracut's image without systemd switches
		# to the root with util-linux's switch_root, which Debian 14 moved
		# to util-linux-extra, a package of standard priority that dracut
		# does not depend on.  The OpenRC root is kept as it is before Qt
		# is installed on top of it, without the stand-ins mmdebstrap keeps
		# there until its own tar, policy-rc.d and start-stop-daemon.REAL.
		_include=sysvinit-core,systemd-standalone-sysusers,udev,kmod,dracut,util-linux-extra
		_more="openrc openrc-kiosk"
		_keep="tar -C \"\$1\" --one-file-system --exclude=./var/lib/apt/lists/* --exclude=./var/cache/apt/* -cf"
		set -- "$@" --aptopt='APT::Install-Recommends "false"' \
			--customize-hook="if chroot \"\$1\" dpkg-query -W -f '\${db:Status-Status}' systemd 2>/dev/null | grep -qx installed; then echo 'systemd is in the sysvinit root' >&2; exit 1; fi" \
			--customize-hook="$_keep \"$_tar.new\" ." \
			--customize-hook="chroot \"\$1\" apt-get install -y -q openrc" \
			--customize-hook="$_keep \"$_cache/openrc-$_release.tar.new\" --exclude=./usr/sbin/policy-rc.d --exclude=./usr/sbin/start-stop-daemon.REAL ." \
			--customize-hook="chroot \"\$1\" apt-get install -y -q libqt6gui6" ;;
	kiosk)
		_include=systemd-sysv,udev,kmod,initramfs-tools,busybox,libqt6gui6,xserver-xorg-core,xserver-xorg-video-fbdev,xloadimage
		set -- "$@" --aptopt='APT::Install-Recommends "false"' ;;
	apt)
		_include=ca-certificates
		set -- --variant=apt ;;
	*)
		echo "root_make: no kind of root '$_kind'" >&2
		return 2 ;;
	esac
	_last=${_more##* }
	need mmdebstrap mmdebstrap
	[ "$(id -u)" -eq 0 ] || skip "a root is built as root, for its files' owners"
	# Debian testing is served from a snapshot whose Release files have
	# expired; the root's apt keeps the option.
	set -- "$@" --include="$_include" --aptopt='Acquire::Check-Valid-Until "false"' \
		"$_release" "$_cache/${_last:-$_kind}-$_release.new.tar"
	# The archive: this machine's apt sources name its own release's
	# suites, updates and security archive; another release's, the same
	# three, come from the archive harness.sh names.
	if [ "$_release" = "$(this_release)" ]; then
		for _f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
			[ ! -f "$_f" ] || set -- "$@" "$_f"
		done
	else
		set -- "$@" "deb $(archive) $_release main" "deb $(archive) $_release-updates main" \
			"deb $(security_archive) $_release-security main"
	fi
	mkdir -p "$_cache"
	{
		flock 9
		# A root made with other packages, by an earlier version of this
		# function, is made again.
		if [ ! -e "$_tar" ] || [ "$(cat "$_cache/$_kind-$_release.include" 2>/dev/null)" != "$_include${_more:+ $_more}" ]; then
			echo "building $_tar"
			_start=$(date +%s)
			rm -f "$_cache/${_last:-$_kind}-$_release.new.tar" "$_tar.new"
			for _m in $_more; do
				rm -f "$_cache/$_m-$_release.tar.new"
			done
			# The lock's descriptor stays out of mmdebstrap: apt hands its
			# hooks the next free one, which dash, running them, cannot
			# name above 9.
			quietly "$_cache/$_kind-$_release.log" mmdebstrap "$@" 9>&-
			if [ -n "$_more" ]; then
				mv "$_cache/$_last-$_release.new.tar" "$_cache/$_last-$_release.tar"
				set -- "$_tar"
				for _m in $_more; do
					[ "$_m" = "$_last" ] || mv "$_cache/$_m-$_release.tar.new" "$_cache/$_m-$_release.tar"
					set -- "$@" "$_cache/$_m-$_release.tar"
				done
			else
				mv "$_cache/$_kind-$_release.new.tar" "$_tar.new"
				set -- "$_tar"
			fi
			mv "$_tar.new" "$_tar"
			echo "$_include${_more:+ $_more}" >"$_cache/$_kind-$_release.include"
			echo "built in $(($(date +%s) - _start)) s: $(du -m "$@" | cut -f 1 | tr '\n' ' ')MiB"
		fi
	} 9>"$_cache/$_kind-$_release.lock"
}

# root_unpack TAR DIR: a throwaway copy of the root in TAR, in the new
# folder DIR.
root_unpack() {
	[ -f "$1" ] || { echo "no root $1" >&2; return 1; }
	mkdir "$2"
	tar -C "$2" -xf "$1"
}

# root_enter [-t] [-b HOST=GUEST]... DIR COMMAND [ARG...]: runs COMMAND
# chrooted into the root DIR, in a mount namespace of its own, so that
# nothing mounted for it outlives it: the root bound onto itself (for
# unshare -m and mmdebstrap inside), /proc, which maintainer scripts read,
# this machine's /sys and /dev, and a /run of its own; with -t, a /tmp of
# its own; with -b, this machine's folder HOST on GUEST (no blanks in
# either).
root_enter() {
	_tmp='' _binds=''
	while [ $# -gt 0 ]; do
		case $1 in
		-t) _tmp=y; shift ;;
		-b) _binds="$_binds $2"; shift 2 ;;
		*) break ;;
		esac
	done
	[ -d "${1:-}" ] || { echo "root_enter: no root '${1:-}'" >&2; return 2; }
	_root=$1
	shift
	# shellcheck disable=SC2016 # the inner shell's arguments
	unshare -m --propagation private sh -eu -c '
	root=$1 tmp=$2 binds=$3
	shift 3
	mount --bind "$root" "$root"
	mount -t proc proc "$root/proc"
	mount --rbind /sys "$root/sys"
	mount --rbind /dev "$root/dev"
	mount -t tmpfs tmpfs "$root/run"
	[ -z "$tmp" ] || mount -t tmpfs tmpfs "$root/tmp"
	for b in $binds; do
		mkdir -p "$root${b#*=}"
		mount --bind "${b%%=*}" "$root${b#*=}"
	done
	exec chroot "$root" "$@"' sh "$_root" "$_tmp" "$_binds" "$@"
}

# What a build leaves in the source tree, dpkg-buildpackage's and CMake's,
# and git's folder: a copy of the source leaves it out, and keeps it where
# it is in the copy.
_built() {
	case $1 in
	build/* | obj-*/* | .git | .git/* | debian/.debhelper/* | debian/tmp/* | \
		debian/qorm/* | debian/qorm-dbgsym/* | debian/files | \
		debian/debhelper-build-stamp | debian/*.substvars | debian/*.debhelper | \
		debian/*.debhelper.log) return 0 ;;
	esac
	return 1
}
# _tree_files DIR: the files in DIR, one a line, but for what a build left.
_tree_files() {
	(cd "$1" && find . \( -path ./build -o -path './obj-*' -o -path ./.git \
		-o -path ./debian/.debhelper -o -path ./debian/tmp -o -path ./debian/qorm \
		-o -path ./debian/qorm-dbgsym \) -prune -o ! -type d -print) |
		sed 's|^\./||' | while IFS= read -r _f; do
			_built "$_f" || printf '%s\n' "$_f"
		done
}
# _source_files TREE: the files of the source, one a line: in a git work
# tree, those git tracks and the work tree has; elsewhere, as a release's
# tarball is, every file but what a build leaves.
_source_files() {
	if [ -e "$1/.git" ] && command -v git >/dev/null; then
		# git refusing the tree, as one another user owns, fails the copy
		# rather than give an empty one.
		_files=$(git -C "$1" ls-files) || return 1
		printf '%s\n' "$_files" | (cd "$1" && while IFS= read -r _f; do
			[ ! -e "$_f" ] && [ ! -L "$_f" ] || printf '%s\n' "$_f"
		done)
	else
		_tree_files "$1"
	fi
}
# copy_source TREE DIR: the source in TREE copied into DIR, as a user who
# ran dpkg-buildpackage in it has it (_source_files), each file as the
# work tree has it, committed or not.  Files in DIR that are not the
# source's go, but for what a build left there.  tar replaces a file by a
# new one, so that a script another run is reading keeps its text.
copy_source() {
	_files=$(_source_files "$1") || return 1
	mkdir -p "$2"
	printf '%s\n' "$_files" | (cd "$1" && tar --verbatim-files-from --no-recursion -cf - -T -) |
		tar -C "$2" -xf - || return 1
	# A file of the source is listed twice, one only the copy has once.
	{ printf '%s\n' "$_files" "$_files"; _tree_files "$2"; } | sort | uniq -u |
		while IFS= read -r _f; do rm -f "$2/$_f"; done
}
