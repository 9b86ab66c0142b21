#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures the sources in a fresh folder with the given generator and
# builds the two programs there.
#   check_generator.sh SOURCE GENERATOR CXX
set -eu
source=$1 generator=$2 compiler=$3
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
# Unoptimised, and two jobs: the point is the generator, and the rest of the
# suite runs meanwhile.
cmake -S "$source" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build "$build" --target gridlet cardlet -j 2 >/dev/null
for program in gridlet cardlet; do
  found=$(find "$build" -name "$program" -type f -perm -u+x | head -n 1)
  [ -n "$found" ] || { echo "no $program built with $generator"; exit 1; }
  "$found" --version
done
