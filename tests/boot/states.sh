# shellcheck shell=bash disable=SC2034,SC2154 # the state steps.sh names
# qorm's states, the column qorm of `cases`, sourced by run-case: each
# function is called with the kind's step, and does what the state means
# there, through the kind's own way where the kind's init decides
# (kinds.sh).  The steps: root, before the root is unpacked or qorm built
# for it; initramfs, when initramfs-tools is set up, before the package is
# installed; installed, once qorm is in the root, before its image or disk
# is made.

# What turns qorm on, for the kind's init (kind_enable).
qorm_enabled() { kind_enable "$1"; }

# None of them: the package's postinst installs the sysvinit script with
# `update-rc.d qorm defaults-disabled`; an image gets the LSB script, which
# its rcS does not run (kind_disable).
qorm_disabled() { kind_disable "$1"; }

# Enabled, then the package of a higher version installed over it.
qorm_upgraded() {
	qorm_enabled "$1"
	[ "$1" != installed ] || inroot dpkg -i /tmp/qorm-up.deb
}

# Disabled, and /etc/machine-id reads "uninitialized": systemd applies the
# presets.
qorm_first_boot() {
	[ "$1" != installed ] || echo uninitialized >"$root/etc/machine-id"
}

# What Debian's tools do with a script of the unit's name: update-rc.d
# enables the unit too.
qorm_update_rc_d() {
	[ "$1" != installed ] || inroot update-rc.d qorm enable
}

# An image's init without rcS: the driver's script and qorm's in the
# inittab (kind_inittab).
qorm_inittab() { kind_inittab "$1"; }

# The release before this one upgraded to it, the package built here
# installed over that release's and enabled: the package suite's root.
qorm_release_upgrade() {
	[ "$1" = root ] || return 0
	root_tar=$cache/upgraded-$release.tar preinstalled=yes
	[ -f "$root_tar" ] || { echo "no $root_tar: the package suite's release_upgrade did not make it"; exit 1; }
}

# Enabled, and qorm replaced by guest/qorm-credentials, which prints the
# credentials it runs with and runs it.
qorm_recorded() {
	qorm_enabled "$1"
	[ "$1" = installed ] || return 0
	mv "$root/usr/bin/qorm" "$root/usr/bin/qorm.real"
	install -m 0755 "$here/guest/qorm-credentials" "$root/usr/bin/qorm"
}
