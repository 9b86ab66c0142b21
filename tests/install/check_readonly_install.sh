#!/bin/sh
# SPDX-License-Identifier: MIT
# Installing only reads the build tree: a fresh build of the programs from
# a copy of the sources is made read-only, installed by a user who cannot
# write there (an ordinary user when run as root), and every file the
# install lists is in place. CMake itself writes install_manifest.txt into
# the build tree, so that one file is left writable. Then the uninstall
# step the README gives removes every installed file.
#   check_readonly_install.sh SOURCE CXX
set -eu
source=$1 compiler=$2
as_installer=
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "needs setpriv (not found) to install as an ordinary user"; exit 77; }
  as_installer="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
fi
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir "$scratch/source" "$scratch/prefix"
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$scratch/source" -xf -
# Unoptimised, and two jobs: the rest of the suite runs meanwhile.
cmake -S "$scratch/source" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_COMPILER="$compiler" >"$scratch/build.log" 2>&1 &&
  cmake --build "$scratch/build" -j 2 >>"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; exit 1; }

manifest=$scratch/build/install_manifest.txt
: >"$manifest"
chmod -R a-w "$scratch/build" "$scratch/source"
chmod a+w "$manifest"
[ -z "$as_installer" ] || chown nobody "$scratch/prefix"
before=$(cd "$scratch/build" && find . -exec ls -ld --time-style=full-iso {} + | sort)
# shellcheck disable=SC2086
$as_installer cmake --install "$scratch/build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; echo "cmake --install from a read-only build tree failed"; exit 1; }
after=$(cd "$scratch/build" && find . ! -name install_manifest.txt -exec ls -ld --time-style=full-iso {} + | sort)

status=0
fail() { echo "$*"; status=1; }
[ "$(printf '%s\n' "$before" | grep -v 'install_manifest.txt$')" = "$after" ] ||
  fail "the install changed the build tree"
count=$(grep -c . "$manifest" || true)
[ "$count" -ge 8 ] || fail "the manifest lists $count files"
while read -r file; do
  [ -f "$file" ] || fail "listed but not installed: $file"
done <"$manifest"

# The README's uninstall step.
(cd "$scratch" && $as_installer xargs rm <"$manifest") || fail "the uninstall step failed"
left=$(find "$scratch/prefix" -type f)
[ -z "$left" ] || fail "left after uninstalling: $left"
echo "installed and removed $count files from a read-only build tree${as_installer:+ as nobody}"
exit $status
