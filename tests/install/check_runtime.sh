#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the two programs in a fresh folder with -DSTATIC_RUNTIME=ON, as
# the published packages are: neither then needs the shared libstdc++, and
# each runs. (The default, the runtime shared, is what every other test
# builds.)
#   check_runtime.sh SOURCE CXX
set -eu
source=$1 compiler=$2
command -v objdump >/dev/null || { echo "needs objdump (binutils; not found)"; exit 77; }
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
# The static runtime is a package of its own on some systems: without it
# the link cannot work, which is the machine's lack, not the build's.
printf '#include <string>\nint main(int argc, char**) { return static_cast<int>(std::to_string(argc).size()) - 1; }\n' \
  >"$build/probe.cpp"
if ! "$compiler" -static-libstdc++ -static-libgcc "$build/probe.cpp" -o "$build/probe" >"$build/probe.log" 2>&1; then
  if grep -q 'stdc++\|gcc_eh\|lgcc' "$build/probe.log"; then
    echo "needs the static C++ runtime, libstdc++.a (Fedora and RHEL: libstdc++-static; not found):"
    cat "$build/probe.log"
    exit 77
  fi
  cat "$build/probe.log"
  exit 1
fi
# Unoptimised, and two jobs: the point is the link, and the rest of the
# suite runs meanwhile.
cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DSTATIC_RUNTIME=ON -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_COMPILER="$compiler" >/dev/null
cmake --build "$build" --target gridlet cardlet -j 2 >/dev/null
status=0
for program in gridlet/gridlet cardlet/cardlet; do
  binary=$build/$program
  needed=$(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }')
  if printf '%s\n' "$needed" | grep -q '^libstdc++\|^libgcc_s'; then
    echo "$program needs a shared runtime:" $needed
    status=1
  fi
  "$binary" --version | head -n 1
done
exit $status
