#!/bin/sh
# SPDX-License-Identifier: MIT
# Configures the sources in a fresh folder with the given generator and
# builds the two programs there, as on a machine without GoogleTest: the
# tests are on by default, yet the programs need only the compiler.
#   check_generator.sh SOURCE GENERATOR CXX
set -eu
source=$1 generator=$2 compiler=$3
build=$(mktemp -d)
trap 'rm -rf "$build" "$build.log"' EXIT
# Unoptimised, and two jobs: the point is the generator, and the rest of the
# suite runs meanwhile.
{ cmake -S "$source" -B "$build" -G "$generator" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_CXX_COMPILER="$compiler" &&
  cmake --build "$build" --target gridlet cardlet -j 2; } >"$build.log" 2>&1 ||
  { cat "$build.log"; exit 1; }
for program in gridlet cardlet; do
  found=$(find "$build" -name "$program" -type f -perm -u+x | head -n 1)
  [ -n "$found" ] || { echo "no $program built with $generator"; exit 1; }
  "$found" --version
done
