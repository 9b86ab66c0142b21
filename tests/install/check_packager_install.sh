#!/bin/sh
# SPDX-License-Identifier: MIT
# An install as a packager lays it out: the sources copied into a folder
# whose path has a space and non-ASCII letters, their build files
# rewritten as Nix's CMake hook rewrites them (every /usr... in them made
# /var/empty...), each installed folder given as an absolute path outside
# the prefix, LICENSE left to the distribution (-DINSTALL_LICENSE=OFF),
# and the install run under umask 077. The programs, the manual pages and
# the documents must be in exactly those folders, the manual page must
# name the example where it is, every folder made must be 0755 and every
# file 0644 (the programs 0755); and the doc folder's name must be the
# one a packager reads from project().
#   check_packager_install.sh SOURCE CXX
set -eu
source=$1 compiler=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/a packager's Ünïcode"
mkdir -p "$root/source"
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$root/source" -xf -
find "$root/source" \( -name '*.cmake' -o -name CMakeLists.txt \) -exec \
  sed -i -e 's^/usr\([a-zA-Z0-9_/-]*\)^/var/empty\1^g' {} +

prefix=$root/out bindir=$root/bin/bin mandir=$root/man/share/man docdir=$root/doc/share/doc/gridlet-cardlet
# Unoptimised, and two jobs: the rest of the suite runs meanwhile.
{ cmake -S "$root/source" -B "$root/build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_BINDIR="$bindir" \
    -DCMAKE_INSTALL_MANDIR="$mandir" -DCMAKE_INSTALL_DOCDIR="$docdir" -DINSTALL_LICENSE=OFF &&
  cmake --build "$root/build" -j 2 --target gridlet cardlet &&
  (umask 077 && cmake --install "$root/build"); } >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; exit 1; }

status=0
fail() { echo "$*"; status=1; }
installed=$(cd "$root" && find bin doc man out -type f 2>/dev/null | LC_ALL=C sort | tr '\n' ' ')
expected="bin/bin/cardlet bin/bin/gridlet doc/share/doc/gridlet-cardlet/NEWS.md doc/share/doc/gridlet-cardlet/README.md \
doc/share/doc/gridlet-cardlet/examples/function.dat man/share/man/man1/cardlet.1.gz man/share/man/man1/gridlet.1.gz "
[ "$installed" = "$expected" ] || fail "installed: $installed
expected:  $expected"
example=$(zcat "$mandir/man1/gridlet.1.gz" | sed -n 's/\\-/-/g; s/^\$ cp \(.*\) \.$/\1/p')
[ "$example" = "$docdir/examples/function.dat" ] || fail "the manual copies the example from '$example'"
[ -f "$example" ] || fail "the manual's example $example is not there"
zcat "$mandir/man1/gridlet.1.gz" | grep -q '/var/empty' && fail "the manual names a rewritten /usr folder"
"$(dirname "$0")/readme_links.sh" "$docdir" || status=1
for output in bin doc man out; do
  [ -e "$root/$output" ] || continue
  wrong=$(find "$root/$output" \( -type d ! -perm 755 \) -o \( -type f ! -perm 644 ! -perm 755 \) -o \
    \( -type f -perm 755 ! -path "$bindir/*" \))
  [ -z "$wrong" ] || fail "under umask 077, not 0755 folders and 0644 files:
$wrong"
done
# Nix's hook names the doc folder after the first project() of CMakeLists.txt.
named=$(sed -n 's/^project(\([^ )]*\).*/\1/p' "$source/CMakeLists.txt" | head -n 1)
[ "$named" = gridlet-cardlet ] || fail "project() names $named, the doc folder gridlet-cardlet"
echo "installed into absolute folders:" $installed
exit $status
