#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build and the tests need, and any named
# on the command line, that this machine lacks: with apt-get when run as
# root, otherwise it prints the one command to run and fails.
#   tools/test_packages.sh [PACKAGE...]
set -eu

packages="cmake make g++ libgtest-dev libbenchmark-dev libmpfr-dev libgmp-dev
          tmux mandoc groff-base dpkg-dev binutils ncurses-term dash zsh strace $*"

if ! command -v dpkg-query >/dev/null; then
  echo "not a Debian system: install the equivalents of: $(echo $packages)" >&2
  exit 0
fi

missing=
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $missing
else
  echo "The tests need packages this machine lacks. Install them with:" >&2
  echo "  sudo apt-get install$missing" >&2
  exit 1
fi
