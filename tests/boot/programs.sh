# shellcheck shell=bash disable=SC2034,SC2154 # the state steps.sh names
# The programs, the column program of `cases`, sourced by run-case: each is
# a row of `programs` and its folder program/PROGRAM, installed after qorm
# into a root of the kind's init.

# program_field COLUMN: the program's field, for the kind's init where the
# field is a list of INIT:VALUE.
program_field() {
	local v
	v=$(table "$here/programs" "$program" "$1")
	case $1 in
	root | units)
		v=$(tr ' ' '\n' <<<"$v" | sed -n "s/^$init://p")
		[ -n "$v" ] || { echo "no $1 for the init '$init' in the row $program of $here/programs" >&2; exit 2; } ;;
	esac
	echo "$v"
}

# What the case needs for its program and judges it by: the program's
# commands, its verdict, and the root it runs in in place of the kind's.
program_case() {
	[ "$program" != - ] || return 0
	needs="$needs $(table "$here/programs" "$program" needs)"
	verdict=$(table "$here/programs" "$program" verdict)
	case_root=$(program_field root)
}

# The picture, the program's unit for the kind's init, enabled, and its
# setup; the guest is told the unit's name, which it waits for and shows.
install_program() {
	[ "$program" != - ] || return 0
	local file name
	file=$(program_field units)
	name=$(basename "${file%.*}")
	install -D -m 0644 "$top/docs/test-card.png" "$root/usr/local/share/qorm-test/test-card.png"
	case $file in
	*.service) install_unit "$here/program/$file" ;;
	*.openrc) install_openrc "$here/program/$file" "$name" ;;
	*) echo "$here/programs: $program: no init of a unit named $file" >&2; exit 2 ;;
	esac
	if [ -f "$here/program/$program/setup" ]; then
		# shellcheck source=/dev/null # the program's own
		. "$here/program/$program/setup"
	fi
	args="$args qorm_test.program=$name"
}

# The systemd unit FILE, with the device's wait bounded by a drop-in.
install_unit() {
	install -m 0644 "$1" "$root/etc/systemd/system/"
	install -D -m 0644 "$here/guest/dev-fb0-timeout.conf" "$root/etc/systemd/system/dev-fb0.device.d/timeout.conf"
	driver program
	systemctl --root="$root" --quiet enable "$(basename "$1")"
}

# The OpenRC script FILE as the service NAME, in the default runlevel.
install_openrc() {
	install -m 0755 "$1" "$root/etc/init.d/$2"
	inroot rc-update add "$2" default
}
