#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build and the tests need, and any named
# on the command line, that this machine lacks: with apt-get when run as
# root, otherwise it prints the one command to run and fails. With
# --no-install-recommends, apt-get leaves out what the packages only
# recommend (wine's fonts and sound, say). A name COMMAND:PACKAGE asks for
# PACKAGE only where no COMMAND is found, from whatever source (npm comes
# with some builds of Node.js, for one).
#   tools/test_packages.sh [--no-install-recommends] [PACKAGE | COMMAND:PACKAGE]...
set -eu

recommends=
if [ "${1:-}" = --no-install-recommends ]; then
  recommends=$1
  shift
fi
packages="cmake make g++ libgtest-dev libbenchmark-dev libmpfr-dev libgmp-dev
          tmux mandoc groff-base dpkg-dev binutils ncurses-term dash zsh strace $*"

if ! command -v dpkg-query >/dev/null; then
  echo "not a Debian system: install the equivalents of: $(echo $packages | sed 's/[^ ]*://g')" >&2
  exit 0
fi

lacking() {
  missing=
  for p in $packages; do
    case $p in
      *:*)
        command -v "${p%%:*}" >/dev/null && continue
        p=${p#*:}
        ;;
    esac
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
  done
}
lacking
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "The tests need packages this machine lacks. Install them with:" >&2
  echo "  sudo apt-get install$missing" >&2
  exit 1
fi
# Several of these may run at once (make test beside a CI script): one
# at a time here, and each waits for the package lock whoever holds it.
# apt-get update cannot wait for its lists' lock, hence the lock of our
# own; then what is still missing once it is ours.
wait_seconds=600
exec 9>/var/lock/gridlet-test-packages.lock
flock -w "$wait_seconds" 9
lacking
[ -z "$missing" ] && exit 0
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout="$wait_seconds" update -qq
apt-get -o DPkg::Lock::Timeout="$wait_seconds" install -y -qq $recommends $missing
