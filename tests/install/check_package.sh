#!/bin/sh
# SPDX-License-Identifier: MIT
# Packs the build as a Debian package, under umask 077, and checks what it
# holds: exactly the programs, the compressed manual pages and the
# documentation folder under /usr, each folder 0755 and each file 0644
# (the programs 0755), the maintainer, the description, and the runtime
# dependencies read from the programs (libstdc++ only with the runtime
# shared).
#   check_package.sh BUILD VERSION static|shared
set -eu
build=$1 version=$2 runtime=$3
for program in cpack dpkg-deb dpkg-shlibdeps; do
  command -v $program >/dev/null || { echo "needs $program (not found)"; exit 77; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(umask 077 && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null)
deb=$(find "$out" -maxdepth 1 -name 'gridlet-cardlet_*.deb')
[ -n "$deb" ] || { echo "no package made in $out"; exit 1; }

status=0
fail() { echo "$*"; status=1; }
expected="./usr/bin/cardlet
./usr/bin/gridlet
./usr/share/doc/gridlet-cardlet/README.md
./usr/share/doc/gridlet-cardlet/changelog.gz
./usr/share/doc/gridlet-cardlet/copyright
./usr/share/doc/gridlet-cardlet/examples/function.dat
./usr/share/man/man1/cardlet.1.gz
./usr/share/man/man1/gridlet.1.gz"
files=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | grep -v '/$' | sort)
[ "$files" = "$expected" ] || fail "$deb holds:
$files
instead of:
$expected"

modes=$(dpkg-deb -c "$deb" | awk '
  $1 ~ /^d/ && $1 != "drwxr-xr-x" { print }
  $1 ~ /^-/ && $NF ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print }
  $1 ~ /^-/ && $NF !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print }')
[ -z "$modes" ] || fail "packed under umask 077, neither a 0755 folder nor a 0644 file (0755 program):
$modes"
members=$(cmake -E tar tvf "$deb" | awk '$1 != "-rw-r--r--" { print }')
[ -z "$members" ] || fail "packed under umask 077, members of the archive not 0644:
$members"

dpkg-deb -x "$deb" "$out/root"
docs=$out/root/usr/share/doc/gridlet-cardlet
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$docs/copyright" ||
  fail "copyright is not in the machine-readable format"
zcat "$docs/changelog.gz" | head -n 1 | grep -q "^gridlet-cardlet ($version) " ||
  fail "changelog does not open with $version"
"$(dirname "$0")/readme_links.sh" "$docs" || status=1
zcat "$out/root/usr/share/man/man1/gridlet.1.gz" | grep -q '/usr/share/doc/gridlet\\-cardlet/examples/function.dat' ||
  fail "the manual does not name the installed example"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
dpkg-deb -f "$deb" Maintainer | grep -q '^[^<]* <[^@]*@[^>]*>$' || fail "Maintainer without an address: $(dpkg-deb -f "$deb" Maintainer)"
depends=$(dpkg-deb -f "$deb" Depends)
printf '%s\n' "$depends" | grep -q 'libc6 (>= ' || fail "Depends lacks libc6: $depends"
if [ "$runtime" = static ]; then
  printf '%s\n' "$depends" | grep -q 'libstdc++' && fail "Depends names libstdc++ with the runtime linked in: $depends"
else
  printf '%s\n' "$depends" | grep -q 'libstdc++6' || fail "Depends lacks libstdc++6 with the runtime shared: $depends"
fi
dpkg-deb -f "$deb" Description | grep -q 'function.dat' || fail "no long description"
echo "$(basename "$deb"): Depends: $depends"
exit $status
