#!/bin/sh
# SPDX-License-Identifier: MIT
# GoogleTest from the machine's sources (Debian's googletest package),
# cross-built with a toolchain file and installed into FOLDER, once:
# a later call finds it there. A build of the tests for that toolchain
# then finds it with -DCMAKE_PREFIX_PATH=FOLDER.
#   tools/cross_googletest.sh TOOLCHAIN FOLDER
set -eu
toolchain=$1
folder=$2
sources=/usr/src/googletest
[ -f "$folder/lib/cmake/GTest/GTestConfig.cmake" ] && exit 0
[ -d "$sources" ] || { echo "cross_googletest: no $sources (Debian's googletest package)" >&2; exit 1; }
build=$folder-build
log=$folder-build.log
jobs=$("$(dirname "$0")/jobs.sh")
mkdir -p "$(dirname "$folder")"
{ cmake -S "$sources" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$folder" &&
  cmake --build "$build" -j "$jobs" &&
  cmake --install "$build"; } >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
