#!/bin/sh
# SPDX-License-Identifier: MIT
# A compiler as on a machine without the static C++ runtime: the compiler
# named in GRIDLET_REAL_CXX, except that a link asking for the runtime
# linked in fails as the linker reports a missing library.
for argument in "$@"; do
  if [ "$argument" = -static-libstdc++ ]; then
    echo "/usr/bin/ld: cannot find -lstdc++: No such file or directory" >&2
    echo "collect2: error: ld returned 1 exit status" >&2
    exit 1
  fi
done
exec "$GRIDLET_REAL_CXX" "$@"
