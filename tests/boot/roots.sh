# shellcheck shell=bash disable=SC2034,SC2154 # the state steps.sh names
# The case's root, sourced by run-case: the kind's (the column root of
# `kinds`) or the program's for the kind's init (`programs`), a row of
# tests/common/roots, made here where the case runs alone, as its fixture
# does.

# case_root: the root's tar, made once into CACHE_DIR.
case_root() {
	[ -n "$case_root" ] || return 0
	"$here/rootfs" "$cache" "$(root_first "$case_root")" || exit
	root_tar=$cache/$case_root-$release.tar
}
