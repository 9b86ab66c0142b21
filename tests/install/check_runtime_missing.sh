#!/bin/sh
# SPDX-License-Identifier: MIT
# The static-runtime check on a machine without the static C++ runtime
# skips (status 77), naming the package that has it, instead of failing on
# the link.
#   check_runtime_missing.sh SOURCE CXX
set -eu
source=$1 compiler=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0
out=$(GRIDLET_REAL_CXX=$compiler "$here/check_runtime.sh" "$source" "$here/without_static_runtime.sh" 2>&1) ||
  status=$?
[ "$status" = 77 ] || { printf '%s\n' "$out"; echo "exit status $status, not 77 (skipped)"; exit 1; }
printf '%s\n' "$out" | grep -q 'libstdc++-static' ||
  { printf '%s\n' "$out"; echo "the skip does not name the package"; exit 1; }
printf '%s\n' "$out" | head -n 1
