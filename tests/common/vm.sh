# Virtual machines: the one place that starts QEMU, for every suite and
# tool.  Sourced by harness.sh.  A runner chooses the machine (vm_arch),
# boots it (vm) and reads what the guest reported (vm_reported,
# vm_sections).  A guest reports on a port of its own, apart from the
# kernel's console, between markers: "@@qorm-NAME [VALUE]" begins the
# section NAME, "@@qorm-end" ends the report, "@@qorm-error WHAT" says a
# step of the case failed, "@@qorm-screen" that the display shows what the
# host is to look at last, and "@@qorm-screen NAME" that it shows a screen
# the host is to take before the guest goes on.
# shellcheck shell=sh disable=SC2034,SC2154 # the runner sets harness, reads the vm_ names

# vm_arch ARCH [BOARD]: the machine of the architecture ARCH, from the
# table "machines", on the board BOARD (-M) where the case names one: sets
# vm_debarch (Debian's name of the architecture), vm_qemu (QEMU's
# program), vm_machine (its options for the machine),
# vm_console and vm_report (the guest's names of the console's port and
# the report's).  Skips when that QEMU is not installed.
vm_arch() {
	_row=$(_table "$harness/machines" "$1" "debian qemu package machine cpu console report") ||
		skip "no machine known for architecture $1"
	IFS='|' read -r vm_debarch vm_qemu _package _machine _cpu vm_console vm_report <<-EOF
		$_row
	EOF
	need "$vm_qemu" "$_package"
	vm_arch=$1
	_machine=${2:-$_machine}
	# Software emulation: KVM is not to be relied on where the suites run.
	vm_machine="-accel tcg"
	[ "$_machine" = - ] || vm_machine="$vm_machine -M $_machine"
	[ "$_cpu" = - ] || vm_machine="$vm_machine -cpu $_cpu"
	[ "$_machine" != virt ] || vm_report=hvc0
	# QEMU 7.2 takes its audio driver from the environment; later versions
	# need it on the command line for a board with sound, as the Versatile
	# Express.
	vm_audio=
	_major=$(vm_version | sed -n 's/^QEMU emulator version \([0-9]*\).*/\1/p')
	[ "${_major:-0}" -lt 8 ] || vm_audio="-audio none"
}

# vm_append: what every kernel's command line ends with, after the
# case's own arguments: the machine's console, and no reboot on a panic,
# so that QEMU ends (-no-reboot); no_timer_check spares the x86 kernel
# its check of the timer interrupt, which software emulation on a busy
# host can fail.
vm_append() { echo "console=$vm_console no_timer_check panic=-1"; }

# vm_kernel KERNEL ELF APPEND [ARG...]: the kernel QEMU is to boot, in
# vm_kernel.  On x86-64, the ELF image of the bzImage KERNEL, which QEMU
# boots through PVH, with no real-mode setup and no decompression in the
# guest: made once into the file ELF (tests/common/vmlinux).  But the
# bzImage itself where the kernel's arguments APPEND ask a mode with
# vga=, which needs its real-mode setup, or QEMU's ARGs boot UEFI
# firmware (-bios, -pflash), which boots the bzImage; and KERNEL on other
# architectures.
vm_kernel() {
	vm_kernel=$1
	[ "$vm_arch" = x86_64 ] || return 0
	case " $* " in *" vga="* | *" -bios "* | *" -pflash "*) return 0 ;; esac
	_out=$("$harness/vmlinux" "$1" "$2" 2>&1) || {
		_rc=$?
		echo "$_out"
		exit "$_rc"
	}
	vm_kernel=$2
}

# vm_version: QEMU's own line on its version.
vm_version() { "$vm_qemu" --version | sed -n 1p; }

# vm_qemu SECONDS ARG...: QEMU with ARGs for the machine, stopped after
# SECONDS, to ask it something (a device it takes, its device tree); no
# slot is held, it runs no guest.
vm_qemu() {
	_seconds=$1
	shift
	# shellcheck disable=SC2086 # the machine's options, word by word
	QEMU_AUDIO_DRV=none timeout "$_seconds" "$vm_qemu" $vm_machine $vm_audio \
		-nodefaults -display none "$@"
}

# vm_args WORK COMMAND ARG...: runs COMMAND with QEMU's ARGs as every
# machine takes them.  The kernel's command line, -append, ends as
# vm_append gives.  -pflash CODE is UEFI firmware on flash, whose
# variables' flash is a copy in the folder WORK of the VARS file beside
# CODE (left as it is where WORK is empty).  What a caller adds for KVM
# (-enable-kvm, -accel, a machine's accel=, -cpu) is taken out: a
# /dev/kvm that opens may still not run a guest, and QEMU refuses -accel
# beside accel=.  Every machine runs under software emulation alone, on
# the CPU of its row of the machines.
vm_args() {
	_folder=$1 _command=$2
	shift 2
	_n=$#
	while [ "$_n" -gt 0 ]; do
		_arg=$1
		shift
		_n=$((_n - 1))
		case $_arg in
		-append)
			set -- "$@" -append "$1 $(vm_append)"
			;;
		-pflash)
			[ -n "$_folder" ] || { set -- "$@" "$_arg"; continue; }
			cp "${1%CODE.fd}VARS.fd" "$_folder/vars.fd"
			set -- "$@" -drive "if=pflash,unit=0,format=raw,readonly=on,file=$1" \
				-drive "if=pflash,unit=1,format=raw,file=$_folder/vars.fd"
			;;
		-enable-kvm) continue ;;
		-accel | -cpu) ;;
		-machine | -M)
			_opts=$(printf '%s\n' "$1" | tr , '\n' | sed '/^accel=/d' | paste -sd , -)
			[ -z "$_opts" ] || set -- "$@" "$_arg" "$_opts"
			;;
		*)
			set -- "$@" "$_arg"
			continue
			;;
		esac
		shift
		_n=$((_n - 1))
	done
	"$_command" "$@"
}

# vm_exec ARG...: QEMU itself in place of the shell, for the machine
# vm_arch chose, with ARGs as vm_args gives them: for a program that
# starts the machine its own way (autopkgtest-virt-qemu), inside the slot
# its caller holds, and adds what it does for KVM wherever /dev/kvm
# exists.
vm_exec() { vm_args "" _vm_exec "$@"; }
_vm_exec() {
	export QEMU_AUDIO_DRV=none
	# shellcheck disable=SC2086 # the machine's options, word by word
	exec "$vm_qemu" $vm_machine $vm_audio "$@"
}

# vm_firmware ARG...: skips unless the firmware QEMU's ARGs name (-bios
# FILE, -pflash FILE) is here: it comes with QEMU's firmware packages.
vm_firmware() {
	while [ $# -gt 0 ]; do
		case $1 in -bios | -pflash) [ -r "${2-}" ] || skip "no firmware ${2-}" ;; esac
		shift
	done
}

# vm WORK SECONDS [ARG...]: boots the machine vm_arch chose, with QEMU's
# ARGs as vm_args gives them, for SECONDS at most, holding one of the VM
# slots (vm-slot), and waits for its end.  The kernel's console goes to
# WORK/console.txt, the report's port to WORK/report.txt (both without
# carriage returns), QEMU's own output to WORK/qemu.log.  With vm_screen
# naming a file, once the guest reports @@qorm-screen the host saves the
# display there as PPM (and as PNG in vm_png, when set) through QEMU's
# monitor, on a pair of pipes, and ends the machine.  At each
# @@qorm-screen NAME before it, the host saves the display as vm_screen
# with NAME before its .ppm (vm_screen_file), and once the monitor has
# finished that, answers the line NAME on the report's port, which the
# guest reads before it goes on: the report's port is then a pair of
# pipes too, its output copied into the report's file as it comes.
vm() {
	_work=$1 _seconds=$2
	shift 2
	vm_firmware "$@"
	vm_args "$_work" _vm_start "$@"
	[ -z "${vm_screen:-}" ] || _vm_screens
	wait "$_pid" || :
	_vm_end
}

# _vm_start ARG...: QEMU started with ARGs and the ports, in the
# background, its process in _pid.  The console's port comes first: the
# kernel numbers the ports in that order.
_vm_start() {
	_report="file,id=report,path=$_work/report"
	if [ -n "${vm_screen:-}" ]; then
		_report="pipe,id=report,path=$_work/report"
		set -- "$@" -chardev "pipe,id=monitor,path=$_work/monitor" -mon chardev=monitor
		_vm_pipes
	fi
	if [ "$vm_report" = hvc0 ]; then
		set -- -device virtio-serial-device -chardev "$_report" \
			-device virtconsole,chardev=report "$@"
	else
		set -- -chardev "$_report" -serial chardev:report "$@"
	fi
	set -- -serial "file:$_work/console" "$@"
	# shellcheck disable=SC2086 # the machine's options, word by word
	QEMU_AUDIO_DRV=none "$harness/vm-slot" timeout "$_seconds" "$vm_qemu" $vm_machine $vm_audio \
		-no-reboot -nodefaults -display none "$@" </dev/null >"$_work/qemu.log" 2>&1 &
	_pid=$!
}

# _vm_pipes: the pipes of the monitor and the report's port, each with its
# reader from before QEMU opens it, so that QEMU's writes never wait on a
# full pipe: they copy into WORK/report and WORK/monitor.log.
_vm_pipes() {
	mkfifo "$_work/monitor.in" "$_work/monitor.out" "$_work/report.in" "$_work/report.out"
	: >"$_work/report"
	: >"$_work/monitor.log"
	cat "$_work/report.out" >"$_work/report" &
	_report_copy=$!
	cat "$_work/monitor.out" >"$_work/monitor.log" &
	_monitor_copy=$!
}

# _vm_screens: the screens the guest asks for while the machine runs, as
# vm tells, then the last one and the machine's end.
_vm_screens() {
	_taken=0
	while kill -0 "$_pid" 2>/dev/null; do
		# The screens the guest has asked for, on whole lines alone.
		_lines=$(wc -l <"$_work/report")
		_screens=$(head -n "$_lines" "$_work/report" | tr -d '\r' |
			sed -n 's/^@@qorm-screen\( \|$\)/=/p')
		_asked=$(printf '%s' "$_screens" | grep -c '' || :)
		if [ "$_asked" -gt "$_taken" ]; then
			_taken=$((_taken + 1))
			_name=$(printf '%s\n' "$_screens" | sed -n "${_taken}s/^=//p")
			if [ -z "$_name" ]; then
				vm_monitor "screendump $vm_screen"
				[ -z "${vm_png:-}" ] || vm_monitor "screendump $vm_png -f png"
				vm_monitor quit
				return
			fi
			vm_monitor "screendump $(vm_screen_file "$_name")"
			# Opened for reading too, the pipe never waits for a
			# reader QEMU may no longer be.
			printf '%s\n' "$_name" 1<>"$_work/report.in"
			continue
		fi
		sleep 1
	done
}

# _vm_end: once QEMU has ended, the console's and the report's files
# without carriage returns.
_vm_end() {
	if [ -n "${vm_screen:-}" ]; then
		# A copy still waiting for QEMU to open its pipe ends too.
		: <>"$_work/report.out"
		: <>"$_work/monitor.out"
		wait "$_report_copy" "$_monitor_copy" || :
	fi
	tr -d '\r' <"$_work/console" >"$_work/console.txt"
	tr -d '\r' <"$_work/report" >"$_work/report.txt" 2>/dev/null || : >"$_work/report.txt"
}

# vm_reported WORK: whether the guest's report, WORK/report.txt, came to
# its end with no step failed; QEMU's own status says nothing of the guest.
# Shows what QEMU, the report and the console said when not.
vm_reported() {
	if grep -q '^@@qorm-end$' "$1/report.txt" && ! grep -q '^@@qorm-error' "$1/report.txt"; then
		return 0
	fi
	echo "the guest did not report, or a step of the case failed; QEMU said:"
	cat "$1/qemu.log"
	echo "report:"
	cat "$1/report.txt"
	echo "console:"
	cat "$1/console.txt"
	return 1
}

# vm_sections REPORT: the report's sections up to its end, each under a
# line "[NAME]", a marker's VALUE on the line after it.  UEFI firmware
# writes to every serial port before the kernel does: what it wrote ahead
# of the first marker, on the marker's line, is not the guest's.
vm_sections() {
	awk '
	{ i = index($0, "@@qorm-"); if (i > 1) $0 = substr($0, i) }
	/^@@qorm-end$/ { exit }
	/^@@qorm-(error|screen)( |$)/ { next }
	/^@@qorm-[a-z-]+( |$)/ {
		name = $1; sub(/^@@qorm-/, "", name); print "[" name "]"
		if (NF > 1) { sub(/^[^ ]+ /, ""); print }
		on = 1; next
	}
	on
	' "$1"
}

# vm_initramfs ROOT IMAGE: the folder ROOT as an initramfs in the file
# IMAGE, as the kernel unpacks it: cpio's newc format, gzip.
vm_initramfs() {
	(cd "$1" && find . | cpio -o -H newc --quiet) | gzip -1 >"$2"
}

# ppm_sum PPM: the size and pixels of a picture in the binary PPM file
# PPM, as QEMU's screendump and netpbm write it (a header of three lines,
# "P6", the width and height, "255", then 3 bytes a pixel): "WIDTHxHEIGHT"
# and the pixels' cksum.
ppm_sum() {
	echo "$(sed -n '2{s/ /x/p;q;}' "$1") $(tail -c +$(($(head -n 3 "$1" | wc -c) + 1)) "$1" | cksum)"
}

# vm_monitor COMMAND: hands QEMU's monitor the COMMAND, and returns once
# the monitor has done it, its prompt shown again, or QEMU has ended.
vm_monitor() {
	_prompts=$(grep -ao '(qemu) ' "$_work/monitor.log" | grep -c '' || :)
	printf '%s\n' "$1" 1<>"$_work/monitor.in"
	[ "$1" != quit ] || return 0
	while kill -0 "$_pid" 2>/dev/null &&
		[ "$(grep -ao '(qemu) ' "$_work/monitor.log" | grep -c '' || :)" -le "$_prompts" ]; do
		sleep 0.1
	done
}

# vm_screen_file [NAME]: the file vm saves the screen NAME in, or the
# last screen without one.
vm_screen_file() {
	if [ -n "${1:-}" ]; then
		echo "${vm_screen%.ppm}.$1.ppm"
	else
		echo "$vm_screen"
	fi
}

# vm_screen_is SUM [NAME]: whether the display vm saved for the screen
# NAME (the last screen without one) is, pixel for pixel, the picture
# whose ppm_sum is SUM.  Sets vm_shown to the display's ppm_sum, or to
# nothing where none was saved.
vm_screen_is() {
	vm_shown=
	_file=$(vm_screen_file "${2:-}")
	[ -s "$_file" ] || return 1
	vm_shown=$(ppm_sum "$_file")
	[ "$vm_shown" = "$1" ]
}

# vm_verdict [-l LAST] [-s OF] PICTURE SUM KEPT [NAME...]: the part
# "[screen]" of a case's output, a line for each screen vm saved, those
# named NAME in order and then the last, labelled LAST where given.  A
# screen that is, on every pixel, the picture whose ppm_sum is SUM is
# "[LABEL: ]WIDTHxHEIGHT, PICTURE"; one not saved, "no screendump";
# another, "WIDTHxHEIGHT, not PICTURE", with -s its cksum and the
# picture's, called OF's, and after a screen, whether it is the same as
# that one.  Such a screen is kept, to look at, as KEPT.ppm (KEPT.NAME.ppm
# for a named one), which is said on stderr.
vm_verdict() {
	_last='' _of=''
	while :; do
		case $1 in
		-l) _last=$2 ;;
		-s) _of=$2 ;;
		*) break ;;
		esac
		shift 2
	done
	_picture=$1 _sum=$2 _kept=$3
	shift 3
	echo "[screen]"
	_previous=
	for _name in "$@" -; do
		[ "$_name" != - ] || _name=
		_label=${_name:-$_last}
		if vm_screen_is "$_sum" "$_name"; then
			_line="${vm_shown%% *}, $_picture"
		elif [ -z "$vm_shown" ]; then
			_line="no screendump"
		else
			_line="${vm_shown%% *}, not $_picture"
			[ -z "$_of" ] || _line="$_line: cksum ${vm_shown#* }, $_of's ${_sum:-none}"
			if [ -n "$_previous" ] && [ "$vm_shown" = "$_previous" ]; then
				_line="$_line, the same as before"
			elif [ -n "$_previous" ]; then
				_line="$_line, not the same as before"
			fi
			_keep=$_kept${_name:+.$_name}.ppm
			cp "$(vm_screen_file "$_name")" "$_keep"
			echo "the display's picture${_label:+ $_label}: $_keep" >&2
		fi
		echo "${_label:+$_label: }$_line"
		_previous=$vm_shown
	done
}
