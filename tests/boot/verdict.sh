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
		[ -z "$verdict" ] || { echo "[screen]"; boot_screens; }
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
# on every pixel; one that does not is kept beside the test, to look at,
# and said to be the screen before it or not.  For the verdict golden, its
# size and ppm_sum as they are.
boot_screens() {
	local picture previous= name label line
	pngtopnm "$top/docs/test-card.png" >"$work/picture.ppm"
	picture=$(ppm_sum "$work/picture.ppm")
	for name in $screens -; do
		[ "$name" != - ] || name=
		label=${name:-$last_screen}
		if vm_screen_is "$picture" "$name" && [ "$verdict" = card ]; then
			line="${vm_shown%% *}, the picture"
		elif [ -z "$vm_shown" ]; then
			line="no screendump"
		elif [ "$verdict" = golden ]; then
			line=$vm_shown
		else
			line="${vm_shown%% *}, not the picture"
			if [ -n "$previous" ] && [ "$vm_shown" = "$previous" ]; then
				line="$line, the same as before"
			elif [ -n "$previous" ]; then
				line="$line, not the same as before"
			fi
			cp "$(vm_screen_file "$name")" "$cache/$case${name:+.$name}.ppm"
			echo "the display's picture${label:+ $label}: $cache/$case${name:+.$name}.ppm" >&2
		fi
		echo "${label:+$label: }$line"
		previous=$vm_shown
	done
}

# A case that fails keeps what it reported beside the test, to read or take
# as its golden file.
boot_verdict() {
	golden "$expected" "$work/actual" || {
		cp "$work/actual" "$cache/$case.actual"
		echo "what the case reported: $cache/$case.actual"
		echo "the console's end:"
		tail -n 40 "$work/console.txt"
		exit 1
	}
}
