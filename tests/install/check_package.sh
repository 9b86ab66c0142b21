#!/bin/sh
# SPDX-License-Identifier: MIT
# Packs the build as a Debian package and checks what it holds: both
# programs and both manual pages under /usr, the description, and the
# runtime dependencies read from the programs.
#   check_package.sh BUILD VERSION
set -eu
build=$1 version=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(find "$out" -maxdepth 1 -name 'gridlet-cardlet_*.deb')
[ -n "$deb" ] || { echo "no package made in $out"; exit 1; }

status=0
fail() { echo "$*"; status=1; }
files=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for path in ./usr/bin/gridlet ./usr/bin/cardlet \
            ./usr/share/man/man1/gridlet.1 ./usr/share/man/man1/cardlet.1; do
  printf '%s\n' "$files" | grep -qx "$path" || fail "$deb lacks $path"
done
extra=$(printf '%s\n' "$files" | grep -v '/$' | grep -vx \
  -e ./usr/bin/gridlet -e ./usr/bin/cardlet \
  -e ./usr/share/man/man1/gridlet.1 -e ./usr/share/man/man1/cardlet.1 || true)
[ -z "$extra" ] || fail "$deb holds more: $extra"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' || fail "Depends lacks libc6: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Description | grep -q 'function.dat' || fail "no long description"
echo "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
exit $status
