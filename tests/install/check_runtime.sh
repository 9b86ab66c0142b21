#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the two programs in a fresh folder with -DSTATIC_RUNTIME=OFF:
# each then needs the shared libstdc++, and runs.
#   check_runtime.sh SOURCE CXX
set -eu
source=$1 compiler=$2
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
# Unoptimised, and two jobs: the point is the link, and the rest of the
# suite runs meanwhile.
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSTATIC_RUNTIME=OFF \
  -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build "$build" --target gridlet cardlet -j 2 >/dev/null
status=0
for program in gridlet/gridlet cardlet/cardlet; do
  binary=$build/$program
  needed=$(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }')
  printf '%s\n' "$needed" | grep -q '^libstdc++' ||
    { echo "$program does not need the shared libstdc++:" $needed; status=1; }
  "$binary" --version | head -n 1
done
exit $status
