#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build, stripped, into a scratch prefix: both programs in
# bin/, stripped and runnable, both manual pages in share/man/man1.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --strip >/dev/null

status=0
fail() { echo "$*"; status=1; }
for program in gridlet cardlet; do
  binary=$prefix/bin/$program
  page=$prefix/share/man/man1/$program.1
  if [ ! -x "$binary" ]; then fail "missing $binary"; continue; fi
  readelf -S "$binary" | grep -q '\.symtab' && fail "$binary is not stripped"
  "$binary" --version | grep -q "^$program " || fail "$binary --version: no name"
  [ -f "$page" ] || fail "missing $page"
done
echo "installed:" $(cd "$prefix" && find . -type f | sort)
exit $status
