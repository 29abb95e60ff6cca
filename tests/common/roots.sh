# Debian roots and the source tree's copy: made, cached, unpacked and
# entered in one place.  Sourced by harness.sh.
# shellcheck shell=sh
