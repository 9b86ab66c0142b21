#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build, stripped, into a scratch prefix under umask 077:
# both programs in bin/, stripped and runnable; both manual pages in
# share/man/man1, compressed, their example path moved to that prefix; the
# documentation folder with LICENSE, NEWS.md and a README whose links all
# hold there; every folder 0755, every file 0644 but the programs, 0755,
# as they would be for everyone under a system prefix.
# LICENSE is there unless the build says INSTALL_LICENSE=OFF.
#   check_install.sh BUILD [INSTALL_LICENSE]
set -eu
build=$1 license=${2:-ON}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
(umask 077 && cmake --install "$build" --prefix "$prefix" --strip >/dev/null)

status=0
fail() { echo "$*"; status=1; }
docs=$prefix/share/doc/gridlet-cardlet
for program in gridlet cardlet; do
  binary=$prefix/bin/$program
  page=$prefix/share/man/man1/$program.1.gz
  if [ ! -x "$binary" ]; then fail "missing $binary"; continue; fi
  readelf -S "$binary" | grep -q '\.symtab' && fail "$binary is not stripped"
  "$binary" --version | grep -q "^$program " || fail "$binary --version: no name"
  if [ -f "$page" ]; then
    gzip -t "$page" || fail "$page: not gzip"
    zcat "$page" | grep -q '^\.TH ' || fail "$page: not a manual page"
  else
    fail "missing $page"
  fi
done
# The example Gridlet's page copies from is where it says.
example=$(zcat "$prefix/share/man/man1/gridlet.1.gz" | sed -n 's/\\-/-/g; s/^\$ cp \([^ ]*\) \.$/\1/p')
[ "$example" = "$docs/examples/function.dat" ] || fail "the manual copies the example from '$example'"
# The documents of a plain install: the upstream ones, not Debian's.
for file in LICENSE NEWS.md README.md examples/function.dat; do
  if [ "$file" = LICENSE ] && [ "$license" = OFF ]; then
    [ ! -e "$docs/$file" ] || fail "$docs/$file installed with INSTALL_LICENSE=OFF"
  else
    [ -f "$docs/$file" ] || fail "missing $docs/$file"
  fi
done
for file in copyright changelog changelog.gz; do
  [ ! -e "$docs/$file" ] || fail "$docs/$file is the Debian package's alone"
done
"$(dirname "$0")/readme_links.sh" "$docs" || status=1
wrong=$(find "$prefix"/* \( -type d ! -perm 755 \) -o \( -type f ! -perm 644 ! -path "$prefix/bin/*" \) -o \
  \( -type f -path "$prefix/bin/*" ! -perm 755 \))
[ -z "$wrong" ] || fail "installed under umask 077, neither a 0755 folder nor a 0644 file (0755 program):
$wrong"
echo "installed:" $(cd "$prefix" && find . -type f | sort)
exit $status
