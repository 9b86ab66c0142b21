#!/bin/sh
# SPDX-License-Identifier: MIT
# The static Linux tarball as its users meet it, made (under umask 077)
# from this build's programs by the script the package-linux-static target
# runs: exactly the programs, their manual pages, its own README, LICENSE
# and the example, under one folder; every entry 0644, or 0755 for the
# folder and the programs; the README links only to what the tarball
# holds and says how to run the programs and read the pages there; the
# manual page names the example where the tarball puts it; and, unpacked,
# ./gridlet runs on that example as it stands.
#   check_static_tarball.sh SOURCE BUILD VERSION
set -eu
source=$1 build=$2 version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
name=gridlet-cardlet-$version-linux-test
(umask 077 && cmake -Dstatic_folder="$scratch/made/$name" \
  "-Dstatic_programs=$build/gridlet/gridlet;$build/cardlet/cardlet" -Dstatic_source="$source" \
  -Dstatic_readme="$build/linux-static/README.md" -P "$source/cmake/make_linux_static.cmake")
tarball=$scratch/made/$name.tar.gz

status=0
fail() { echo "$*"; status=1; }
listing=$(tar -tvzf "$tarball" | awk '{ print $1, $NF }' | LC_ALL=C sort -k 2)
expected="drwxr-xr-x $name/
-rw-r--r-- $name/LICENSE
-rw-r--r-- $name/README.md
-rwxr-xr-x $name/cardlet
-rw-r--r-- $name/cardlet.1
-rw-r--r-- $name/function.dat
-rwxr-xr-x $name/gridlet
-rw-r--r-- $name/gridlet.1"
[ "$listing" = "$expected" ] || fail "the tarball holds:
$listing
instead of:
$expected"

mkdir "$scratch/user"
tar -C "$scratch/user" -xzf "$tarball"
folder=$scratch/user/$name
"$(dirname "$0")/readme_links.sh" "$folder" || status=1
for said in './gridlet' 'man -l gridlet.1' 'function.dat'; do
  grep -qF -- "$said" "$folder/README.md" || fail "the README does not say $said"
done
grep -q 'docs/' "$folder/README.md" && fail "the README names the source tree's docs/"
example=$(sed -n 's/\\-/-/g; s/^\$ cp \(.*\) \.$/\1/p' "$folder/gridlet.1")
[ "$example" = "$name/function.dat" ] || fail "the manual copies the example from '$example'"
[ -f "$scratch/user/$example" ] || fail "the manual's example $example is not in the tarball"
(cd "$folder" && GRIDLET_NO_PAUSE=1 TERM=dumb ./gridlet </dev/null >/dev/null 2>&1) ||
  fail "./gridlet in the unpacked folder failed"
[ -s "$folder/function.txt" ] || fail "./gridlet in the unpacked folder wrote no function.txt"
echo "$name.tar.gz:" $(printf '%s\n' "$listing" | awk '{ print $2 }')
exit $status
