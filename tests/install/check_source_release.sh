#!/bin/sh
# SPDX-License-Identifier: MIT
# The source release: the dist target makes gridlet-cardlet-VERSION.tar.gz
# and its .sha256 from the commit checked out, every file of that commit
# (the folders "#3" and "#4" among them) under gridlet-cardlet-VERSION/
# and nothing else (no build folder), each entry 0644, or 0755 for a
# folder and a file git has as executable; and there is no CPack source
# package beside it to make a broken one.
#   check_source_release.sh SOURCE BUILD VERSION
set -eu
source=$1 build=$2 version=$3
command -v git >/dev/null || { echo "needs git (not found)"; exit 77; }
git -C "$source" rev-parse --verify -q HEAD >/dev/null ||
  { echo "needs a clone of the repository (the release is made from its commit)"; exit 77; }
name=gridlet-cardlet-$version
cmake --build "$build" --target dist >/dev/null
tarball=$build/$name.tar.gz

status=0
fail() { echo "$*"; status=1; }
[ -f "$tarball" ] || { echo "no $tarball"; exit 1; }
sum=$(cmake -E sha256sum "$tarball" | cut -d' ' -f1)
[ "$(cat "$tarball.sha256")" = "$sum  $name.tar.gz" ] || fail "$tarball.sha256 does not hold '$sum  $name.tar.gz'"
files=$(tar -tzf "$tarball" | grep -v '/$' | sort)
expected=$(git -C "$source" ls-tree -r --name-only HEAD | sed "s,^,$name/," | sort)
[ "$files" = "$expected" ] || fail "the tarball does not hold the commit's files:
$(printf '%s\n' "$files" >"$build/dist-files.txt"; printf '%s\n' "$expected" | diff - "$build/dist-files.txt" || true)"
for file in "#3/CMakeLists.txt" "#4/CMakeLists.txt" CMakeLists.txt LICENSE; do
  printf '%s\n' "$files" | grep -qxF "$name/$file" || fail "the tarball lacks $file"
done
executables=$(git -C "$source" ls-tree -r HEAD | awk '$1 == "100755" { print $4 }' | sed "s,^,$name/," | sort)
modes=$(tar -tvzf "$tarball" | awk -v executables="$executables" '
  BEGIN { n = split(executables, list, "\n"); for (i = 1; i <= n; i++) executable[list[i]] = 1 }
  { want = $1 ~ /^d/ ? "drwxr-xr-x" : ($NF in executable ? "-rwxr-xr-x" : "-rw-r--r--") }
  $1 !~ /^[dl-]/ || ($1 != want && $1 !~ /^l/) { print $1, $NF }')
[ -z "$modes" ] || fail "entries neither 0644 nor 0755 as git has them:
$modes"
[ ! -e "$build/CPackSourceConfig.cmake" ] || fail "a CPack source package can still be made"
echo "$name.tar.gz: $(printf '%s\n' "$files" | wc -l) files, sha256 $sum"
exit $status
