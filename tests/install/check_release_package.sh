#!/bin/sh
# SPDX-License-Identifier: MIT
# The Release package as `make package` and the release preset build it:
# made once each, from two copies of the sources in folders of different
# names and with different file times, one under umask 077, with the same
# SOURCE_DATE_EPOCH, the two packages are byte-identical, depend on no C++ runtime, and
# lintian finds no error, no warning and no hardening flag missing.
#   check_release_package.sh SOURCE CXX
set -eu
source=$1 compiler=$2
for program in make lintian dpkg-deb dpkg-shlibdeps; do
  command -v $program >/dev/null || { echo "needs $program (not found)"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export SOURCE_DATE_EPOCH=1766534400

copy() {
  mkdir "$scratch/$1"
  # The sources alone: no build folders, no repository.
  tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$scratch/$1" -xf -
}
# Two jobs each, both at once: the rest of the suite runs meanwhile. The
# output is shown only when the build fails. One copy is built by `make
# package`, the other with the release preset, so the two ways agree.
package() {
  folder=$scratch/$1
  shift
  (cd "$folder" && "$@") >"$folder.log" 2>&1 || { cat "$folder.log"; return 1; }
}

copy gridlet-cardlet-1
copy another-folder
find "$scratch/another-folder" -exec touch -d '2001-02-03 04:05:06' {} +
(umask 077 && package gridlet-cardlet-1 make package JOBS=2 CMAKE_ARGS="-DCMAKE_CXX_COMPILER=$compiler") &
first_build=$!
package another-folder sh -c "cmake --preset release -DCMAKE_CXX_COMPILER='$compiler' &&
  cmake --build --preset release -j 2 --target package" || exit 1
wait $first_build || exit 1
first=$(find "$scratch/gridlet-cardlet-1/build-release" -maxdepth 1 -name 'gridlet-cardlet_*.deb')
second=$(find "$scratch/another-folder/build-release" -maxdepth 1 -name 'gridlet-cardlet_*.deb')
[ -n "$first" ] && [ -n "$second" ] || { echo "no package made"; exit 1; }

status=0
if ! cmp "$first" "$second"; then
  echo "the two builds differ:"
  for deb in "$first" "$second"; do dpkg-deb -c "$deb"; sha256sum "$deb"; done
  status=1
fi
# Published as one self-contained file per program: the C++ runtime in it.
depends=$(dpkg-deb -f "$first" Depends)
case $depends in
  *libstdc++*|*libgcc*) echo "Depends names a C++ runtime: $depends"; status=1 ;;
esac
# Every tag, information included: the hardening ones are information.
report=$(lintian --display-info "$first" 2>/dev/null) || true
complaints=$(printf '%s\n' "$report" | grep -E '^[EW]: |hardening' || true)
[ -z "$complaints" ] || { printf 'lintian:\n%s\n' "$complaints"; status=1; }
echo "$(basename "$first"): $(sha256sum < "$first" | cut -c1-16); lintian:" \
  "$(printf '%s\n' "$report" | grep -c ': ' || true) tags, none an error, a warning or hardening"
exit $status
