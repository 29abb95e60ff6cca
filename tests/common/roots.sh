# Debian roots and the source tree's copy: made, cached, unpacked and
# entered in one place.  Sourced by harness.sh.
# shellcheck shell=sh

# The roots, one a row of tests/common/roots, which says what each has;
# those the boot suite's programs run in get the programs' packages
# (tests/boot/programs).
_roots=${harness:?}/roots
# root_field ROOT COLUMN: one field of ROOT's row, "-" as nothing.
root_field() {
	_v=$(table "$_roots" "$1" "$2") || return
	[ "$_v" = - ] || echo "$_v"
}
# root_packages ROOT: the packages ROOT has beyond the root it is made
# from, one a word.
root_packages() {
	_p=$(root_field "$1" packages) || return
	{
		echo "$_p"
		table_rows "$harness/../boot/programs" packages root | awk -F'|' -v r="$1" '$1 != "-" {
			n = split($2, w, " ")
			for (i = 1; i <= n; i++) if (sub(/^[^:]*:/, "", w[i]) && w[i] == r) print $1 }'
	} | tr '\n' ' ' | awk '{ $1 = $1; print }'
}
# root_has ROOT OPTION: whether the column options of ROOT names OPTION.
root_has() { root_field "$1" options | grep -qw -- "$2"; }
# root_run ROOT: ROOT, a root of its own, and the roots its run makes from
# it after it, in that order, one a line.
root_run() {
	table_rows "$_roots" root from | awk -F'|' -v r="$1" '$1 == r || $2 in run { run[$1]; print $1 }'
}
# root_first ROOT: the root of its own whose run makes ROOT.
root_first() {
	_r=$1
	while _f=$(root_field "$_r" from) && [ -n "$_f" ]; do _r=$_f; done
	table "$_roots" "$_r" root
}

# _root_tar: mmdebstrap's hook that keeps the root as it is as TAR.new,
# without apt's lists and downloads (the package suite's roots mount
# apt's downloads on /var/cache/apt/archives: the folder stays), and
# without mmdebstrap's stand-ins where OPTION no-stand-ins says so.
_root_tar() {
	_x=
	! root_has "$1" no-stand-ins || _x="--exclude=./usr/sbin/policy-rc.d --exclude=./usr/sbin/start-stop-daemon.REAL "
	echo "tar -C \"\$1\" --one-file-system --exclude=./var/lib/apt/lists/* --exclude=./var/cache/apt/*.bin --exclude=./var/cache/apt/archives/*.deb $_x-cf \"$2.new\" ."
}
# _root_checks ROOT: mmdebstrap's hook that fails the build where ROOT
# must have no systemd and has it.
_root_checks() {
	! root_has "$1" no-systemd ||
		echo "if chroot \"\$1\" dpkg-query -W -f '\${db:Status-Status}' systemd 2>/dev/null | grep -qx installed; then echo 'systemd is in the $1 root' >&2; exit 1; fi"
}

# _root_args CACHE ROOT RELEASE: mmdebstrap's arguments for the run of
# ROOT, one a line.
_root_args() {
	if root_has "$2" apt; then
		echo --variant=apt
	else
		printf '%s\n' --variant=minbase --dpkgopt='path-exclude=/usr/share/doc/*' \
			--dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/info/*' \
			--dpkgopt='path-exclude=/usr/share/locale/*'
	fi
	! root_has "$2" no-recommends || echo '--aptopt=APT::Install-Recommends "false"'
	_c=$(_root_checks "$2")
	[ -z "$_c" ] || echo "--customize-hook=$_c"
	_prev=$2
	for _r in $(root_run "$2" | sed 1d); do
		echo "--customize-hook=$(_root_tar "$_prev" "$1/$_prev-$3.tar")"
		_o=
		! root_has "$_r" no-recommends || _o=--no-install-recommends
		echo "--customize-hook=chroot \"\$1\" apt-get install -y -q ${_o:+$_o }$(root_packages "$_r")"
		_c=$(_root_checks "$_r")
		[ -z "$_c" ] || echo "--customize-hook=$_c"
		_prev=$_r
	done
	# Debian testing is served from a snapshot whose Release files have
	# expired; the root's apt keeps the option.
	echo "--include=$(root_packages "$2" | tr ' ' ,)"
	echo '--aptopt=Acquire::Check-Valid-Until "false"'
	echo "$3"
	echo "$1/$_prev-$3.new.tar"
	# The archive: this machine's apt sources name its own release's
	# suites, updates and security archive; another release's, the same
	# three, come from the archive harness.sh names.
	if [ "$3" = "$(this_release)" ]; then
		for _f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
			[ ! -f "$_f" ] || echo "$_f"
		done
	else
		printf '%s\n' "deb $(archive) $3 main" "deb $(archive) $3-updates main" \
			"deb $(security_archive) $3-security main"
	fi
}

# _root_kept CACHE ROOT RELEASE: the run's tars put in place, the last
# mmdebstrap's own, the others its hooks'.
_root_kept() {
	_last=$(root_run "$2" | tail -n 1)
	mv "$1/$_last-$3.new.tar" "$1/$_last-$3.tar.new"
	for _r in $(root_run "$2"); do
		mv "$1/$_r-$3.tar.new" "$1/$_r-$3.tar"
	done
}

# root_make CACHE ROOT [RELEASE]: makes CACHE/ROOT-RELEASE.tar, a root of
# its own, and the roots its run makes, unless they are there, of RELEASE
# (a code name; this machine's release unless named), with mmdebstrap's
# log shown only when it fails.  The release in the names keeps a root
# from serving another release; a root made with other packages, by an
# earlier table, is made again; parallel runs wait for one build.  Skips
# when it cannot be built here.
root_make() {
	_cache=$1 _root=$2 _release=${3:-$(this_release)}
	[ -n "$_release" ] || skip "this machine's release has no code name in /etc/os-release"
	[ "$(root_first "$_root" 2>/dev/null)" = "$_root" ] ||
		{ echo "root_make: no root of its own '$_root' in $_roots" >&2; return 2; }
	need mmdebstrap mmdebstrap
	[ "$(id -u)" -eq 0 ] || skip "a root is built as root, for its files' owners"
	_made=$(for _r in $(root_run "$_root"); do echo "$_r: $(root_packages "$_r"); $(root_field "$_r" options)"; done)
	mkdir -p "$_cache"
	{
		flock 9
		if [ ! -e "$_cache/$_root-$_release.tar" ] || [ "$(cat "$_cache/$_root-$_release.include" 2>/dev/null)" != "$_made" ]; then
			echo "building $_cache/$_root-$_release.tar"
			_start=$(date +%s)
			for _r in $(root_run "$_root"); do
				rm -f "$_cache/$_r-$_release.new.tar" "$_cache/$_r-$_release.tar.new"
			done
			_args=$(_root_args "$_cache" "$_root" "$_release")
			# The lock's descriptor stays out of mmdebstrap: apt hands its
			# hooks the next free one, which dash, running them, cannot
			# name above 9.
			printf '%s\n' "$_args" | (
				set --
				while IFS= read -r _a; do set -- "$@" "$_a"; done
				quietly "$_cache/$_root-$_release.log" mmdebstrap "$@" 9>&-
			) || exit
			_root_kept "$_cache" "$_root" "$_release"
			echo "$_made" >"$_cache/$_root-$_release.include"
			echo "built in $(($(date +%s) - _start)) s: $(for _r in $(root_run "$_root"); do du -m "$_cache/$_r-$_release.tar" | cut -f 1; done | tr '\n' ' ')MiB"
		fi
	} 9>"$_cache/$_root-$_release.lock"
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
