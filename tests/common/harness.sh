# The pieces the test runners and tools share.  A runner sets top to the
# top of the source tree and sources it:
#   top=$(cd "$(dirname "$0")/../.." && pwd)
#   . "$top/tests/common/harness.sh"
# POSIX shell, for sh and bash alike.  A runner exits 77 with one line
# "skipped: REASON" when this machine cannot run it, 1 when it fails.
# shellcheck shell=sh disable=SC2034 # status is the runner's

harness=${top:?the runner sets top}/tests/common

skip() { echo "skipped: $*"; exit 77; }
# A check that goes on after a failure, to report every one: the runner
# exits with $status.
status=0
fail() { echo "FAIL: $*"; status=1; }
# need COMMAND PACKAGE: skips unless COMMAND is installed.
need() { command -v "$1" >/dev/null || skip "$1 is not installed (Debian package $2)"; }
# work_folder: a temporary folder in $work, removed when the runner exits
# (it takes the EXIT trap); ends the run when none can be made.
work_folder() {
	work=$(mktemp -d) || work=
	[ -d "$work" ] || { echo "no temporary folder"; exit 1; }
	trap 'rm -rf "$work"' EXIT
}
# quietly LOG COMMAND [ARG...]: runs COMMAND with its output in LOG, shown
# only when it fails, and then ends the run.
quietly() {
	_log=$1
	shift
	"$@" >"$_log" 2>&1 || {
		_rc=$?
		cat "$_log"
		echo "failed ($_rc): $*"
		exit 1
	}
}

# A table: "#" comments and blank lines; its first other line names the
# columns, separated by "|"; each row after it gives them in that order,
# the last taking the rest of the line, "|" included.  Fields are trimmed.
# _table FILE KEY COLUMN...: the COLUMNs of the row KEY, or of every row
# when KEY is empty, one row a line, separated by "|"; fails when a column
# is not in the header or KEY is no row.
_table() {
	awk -F'|' -v key="$2" -v want="$3" '
	function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
	/^[ \t]*(#|$)/ { next }
	!cols {
		for (i = 1; i <= NF; i++) name[trim($i)] = i
		cols = NF; n = split(want, w, " ")
		for (i = 1; i <= n; i++) if (!(w[i] in name)) { bad = w[i]; exit }
		next
	}
	key == "" || trim($1) == key {
		line = ""
		for (i = 1; i <= n; i++) {
			c = name[w[i]]; v = $c
			if (c == cols) for (j = c + 1; j <= NF; j++) v = v "|" $j
			line = line (i > 1 ? "|" : "") trim(v)
		}
		print line; found = 1
		if (key != "") exit
	}
	END {
		if (bad != "") { print FILENAME ": no column " bad > "/dev/stderr"; exit 2 }
		if (key != "" && !found) { print FILENAME ": no row " key > "/dev/stderr"; exit 1 }
	}' "$1"
}
# table FILE KEY COLUMN: one field.
table() { _table "$1" "$2" "$3"; }
# table_rows FILE COLUMN...: the COLUMNs of every row.
table_rows() {
	_f=$1
	shift
	_table "$_f" "" "$*"
}
# table_keys FILE: every row's first field.
table_keys() { table_rows "$1" "$(awk -F'|' '/^[ \t]*(#|$)/ { next } { sub(/^[ \t]+/, "", $1); sub(/[ \t]+$/, "", $1); print $1; exit }' "$1")"; }

# The releases: this machine's, from one place, and what the table says of
# each.
this_release() { sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null; }
release() { table "$harness/releases" "$1" "$2"; }
releases() { table_keys "$harness/releases"; }
# known RELEASE: whether the suites know RELEASE.
known() { releases | grep -qx "$1"; }
# releases_after RELEASE: the releases the suites know after RELEASE,
# oldest first.
releases_after() { releases | awk -v r="$1" 'after; $0 == r { after = 1 }'; }

# The Debian archive and its security archive, as URLs: QORM_ARCHIVE and
# QORM_SECURITY_ARCHIVE where set (the security archive alongside
# QORM_ARCHIVE, at its URL with "-security", when only that one is), else
# those this machine's apt is configured with, in either format of its
# sources, else the public ones.  A source is Debian's by its Release
# file's origin and label (Debian-Security for the security archive); where
# apt has fetched none, by its component main and its suite: a release or
# a suite name of Debian, ending in -security for the security archive.
_archive() {
	# shellcheck disable=SC2016 # apt's own placeholders
	{
		apt-get indextargets --format '$(TARGET_OF) $(ORIGIN) $(LABEL) $(REPO_URI)' 2>/dev/null |
			awk -v want="$1" '$1 == "deb" && $2 == "Debian" &&
				($3 == "Debian-Security") == (want == "security") { print $4 }'
		apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(REPO_URI) $(COMPONENT)' 2>/dev/null |
			awk -v want="$1" -v names="$(releases) stable oldstable oldoldstable testing unstable sid" '
			BEGIN { n = split(names, w, /[ \n]/); for (i = 1; i <= n; i++) known[w[i]] = 1 }
			$1 != "deb" || $4 != "main" { next }
			{ suite = $2; security = sub(/-security$/, "", suite); sub(/-[a-z-]+$/, "", suite) }
			suite in known && security == (want == "security") { print $3 }'
	} | sed -n '1s,/*$,,p'
}
archive() {
	[ -z "${QORM_ARCHIVE:-}" ] || { echo "${QORM_ARCHIVE%/}"; return; }
	_url=$(_archive main)
	echo "${_url:-http://deb.debian.org/debian}"
}
security_archive() {
	[ -z "${QORM_SECURITY_ARCHIVE:-}" ] || { echo "${QORM_SECURITY_ARCHIVE%/}"; return; }
	[ -z "${QORM_ARCHIVE:-}" ] || { echo "${QORM_ARCHIVE%/}-security"; return; }
	_url=$(_archive security)
	echo "${_url:-http://deb.debian.org/debian-security}"
}

# expected BASE RELEASE [LIBC]: the golden file a case compares with, by the
# one rule every suite follows: BASE.RELEASE, or that of the nearest release
# before RELEASE that has one; else BASE.LIBC (a C library's own text of an
# error); else BASE.
expected() {
	_found=$1
	for _r in $(releases); do
		[ ! -f "$1.$_r" ] || _found=$1.$_r
		[ "$_r" != "$2" ] || break
	done
	if [ "$_found" = "$1" ] && [ -n "${3:-}" ] && [ -f "$1.$3" ]; then
		_found=$1.$3
	fi
	echo "$_found"
}

# golden EXPECTED ACTUAL: succeeds when the file ACTUAL is the golden file
# EXPECTED, or there is none, and shows ACTUAL (a new golden file's text);
# shows the difference when they differ.
golden() {
	[ -z "$1" ] || diff -u "$1" "$2" || return 1
	cat "$2"
}

# finish EXPECTED ACTUAL KEPT CONSOLE [LINES]: a case's end.  It passes
# when the file ACTUAL is the golden file EXPECTED, or none is named
# (golden), and no check before it failed ($status).  Otherwise ACTUAL is
# kept as KEPT, to read or take as the golden file (shown whole where
# EXPECTED is not there yet), and the run ends after the console's file
# CONSOLE: its last LINES lines where given, else all.
finish() {
	if [ -n "$1" ] && [ ! -f "$1" ]; then
		echo "no golden file $1 yet"
		cat "$2"
	elif golden "$1" "$2" && [ "$status" = 0 ]; then
		return 0
	fi
	cp "$2" "$3"
	echo "what the case printed: $3"
	if [ -n "${5:-}" ]; then
		echo "the console's end:"
		tail -n "$5" "$4"
	else
		echo "console:"
		cat "$4"
	fi
	exit 1
}

# without_kernel_lines CONSOLE: the text of the console file CONSOLE without
# the kernel's own lines, for a comparison of what a program wrote there.
# The kernel writes each of its lines whole, its time in brackets first,
# but wherever it lands among a program's characters, even inside one of
# its lines: each is cut out to its end, and the program's line joined
# back.
without_kernel_lines() {
	sed -z -E 's/\[ *[0-9]+\.[0-9]{6}\] [^\n]*\n//g' "$1"
}

# shellcheck source=tests/common/vm.sh
. "$harness/vm.sh"
# shellcheck source=tests/common/roots.sh
. "$harness/roots.sh"
