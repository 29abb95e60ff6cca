# shellcheck shell=bash disable=SC2034,SC2154 # the state steps.sh names
# The case's ending, sourced by run-case: what the guest reported, as the
# golden file has it, and the display the program left.

# The console of a case's last run stays, to read when it fails.  What the
# case compares of it is read without the kernel's own lines.
boot_report() {
	cp "$work/console.txt" "$cache/$case.console"
	[ "$console" != report ] || without_kernel_lines "$work/console.txt" >"$work/report.txt"
	vm_reported "$work" || exit 1
	{
		[ ! -f "$work/image" ] || { echo "[image]"; cat "$work/image"; }
		boot_sections
		# Without systemd, a boot script's lines reach the console as they
		# are; with systemd in dracut's image, those of its hook that
		# systemd lets through.  None may be what the case expects.
		if [ "$console" = compared ]; then
			echo "[console]"
			without_kernel_lines "$work/console.txt" | grep -a -E '^(qorm|qorm-check|recorded): ' || [ $? -eq 1 ]
		fi
		[ -z "$verdict" ] || boot_screens
	} >"$work/actual"
}

# The report's sections: times, process ids, CPU and memory use and
# systemd's invocation ids change from boot to boot.
boot_sections() {
	vm_sections "$work/report.txt" | sed -E \
		-e 's/^[A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} (qorm-test|localhost) //' \
		-e 's/\[[0-9]+\]:/[PID]:/' \
		-e 's/ since .*; .* ago$/ since TIME/' \
		-e 's/(Process|Main PID): [0-9]+/\1: PID/' \
		-e '/^ +(CPU|Tasks|Memory|Mem peak|Invocation): /d' \
		-e '/: [a-z0-9-]+\.service: Consumed .* CPU time/d'
}

# The program's screens, each under its name, then the last.  For the
# verdict card the display must show the picture, converted to QEMU's PPM,
# on every pixel (vm_verdict); for the verdict golden, each screen's size
# and ppm_sum as they are.
boot_screens() {
	local name label
	if [ "$verdict" = card ]; then
		pngtopnm "$top/docs/test-card.png" >"$work/picture.ppm"
		# shellcheck disable=SC2086 # one name a word
		vm_verdict -l "$last_screen" "the picture" "$(ppm_sum "$work/picture.ppm")" "$cache/$case" $screens
		return
	fi
	echo "[screen]"
	for name in $screens -; do
		[ "$name" != - ] || name=
		label=${name:-$last_screen}
		vm_screen_is - "$name" || :
		echo "${label:+$label: }${vm_shown:-no screendump}"
	done
}

# A case that fails keeps what it reported beside the test, to read or take
# as its golden file, and shows the console's end.
boot_verdict() { finish "$expected" "$work/actual" "$cache/$case.actual" "$work/console.txt" 40; }
