# Virtual machines: the one place that starts QEMU, for every suite and
# tool.  Sourced by harness.sh.
# shellcheck shell=sh
