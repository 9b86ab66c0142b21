#!/bin/sh
# SPDX-License-Identifier: MIT
# The environment's flags stand: each case configures the sources in a
# fresh folder with its CPPFLAGS, CXXFLAGS, LDFLAGS and build type (the
# Unix Makefiles generator, whose files show each command's flags), and
# Gridlet's compile and link lines must hold each listed flag exactly as
# many times as the case says (a linker flag on the link line, any other
# on the compile line). Configuring only: nothing is built.
#   check_flags.sh SOURCE CXX
set -eu
source=$1 compiler=$2
command -v make >/dev/null || { echo "needs make (not found)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

status=0
# case NAME BUILD_TYPE CPPFLAGS CXXFLAGS LDFLAGS, then FLAG=COUNT...
# (a BUILD_TYPE of "-" leaves it unset, "''" asks for an empty one).
check() {
  name=$1 type=$2
  build=$scratch/$name
  if [ "$type" = - ]; then set -- ; elif [ "$type" = "''" ]; then set -- -DCMAKE_BUILD_TYPE=; else
    set -- "-DCMAKE_BUILD_TYPE=$type"; fi
  CPPFLAGS=$cppflags CXXFLAGS=$cxxflags LDFLAGS=$ldflags \
    cmake -S "$source" -B "$build" -G "Unix Makefiles" -DBUILD_TESTING=OFF \
      -DCMAKE_CXX_COMPILER="$compiler" "$@" >"$build.log" 2>&1 ||
    { cat "$build.log"; status=1; return; }
  dir=$build/gridlet/CMakeFiles/gridlet.dir
  failed=0
  compile=$(sed -n 's/^CXX_FLAGS = //p' "$dir/flags.make")
  # clang is given linker flags as -Xlinker pairs: a run of them is the
  # one -Wl,... flag g++ is given.
  link=$(awk '{ out = ""; run = ""
    for (i = 1; i <= NF; i++) {
      if ($i == "-Xlinker" && i < NF) { run = run "," $(++i); continue }
      if (run != "") { out = out " -Wl" run; run = "" }
      out = out " " $i
    }
    if (run != "") out = out " -Wl" run
    print out }' "$dir/link.txt")
  for expected in $counts; do
    flag=${expected%=*} count=${expected##*=}
    case $flag in
      -Wl,*|-pie|-no-pie) line=$link ;;
      *) line=$compile ;;
    esac
    got=$(printf '%s\n' "$line" | tr ' ' '\n' | grep -cxF -e "$flag" || true)
    [ "$got" = "$count" ] || { echo "$name: $flag $got times, not $count: $line"; failed=1; }
  done
  [ $failed = 0 ] && echo "$name: as expected" || status=1
}

# As Debian's debhelper builds: dpkg-buildflags' hardening, CPPFLAGS
# added to CXXFLAGS, a build type of None, and a level of 3.
cppflags="-Wdate-time -D_FORTIFY_SOURCE=3"
cxxflags="-g -O2 -fstack-protector-strong -Wformat -Werror=format-security $cppflags"
ldflags="-Wl,-z,relro -Wl,-z,now"
counts="-D_FORTIFY_SOURCE=3=1 -D_FORTIFY_SOURCE=2=0 -U_FORTIFY_SOURCE=0 -fstack-protector-strong=1
        -Wl,-z,relro=1 -Wl,-z,now=1 -Wl,-z,relro,-z,now=0 -O2=1 -O3=0"
check debhelper None
# The level in CPPFLAGS alone (as -Wp, the way Fedora and Arch write it),
# which CMake passes to no compiler: that level, and not the project's.
cppflags="-Wp,-D_FORTIFY_SOURCE=3" cxxflags="-O2" ldflags=""
counts="-Wp,-D_FORTIFY_SOURCE=3=1 -D_FORTIFY_SOURCE=2=0 -U_FORTIFY_SOURCE=0 -fstack-protector-strong=1
        -Wl,-z,relro,-z,now=1"
check cppflags-level Release
# The same level under the build types that add no flags of their own, as
# Debian (None), Arch (None) and Fedora (none given) configure: it still
# reaches the compiler, beside the environment's optimisation alone.
cppflags="-D_FORTIFY_SOURCE=3" cxxflags="-O2 -g"
counts="-D_FORTIFY_SOURCE=3=1 -D_FORTIFY_SOURCE=2=0 -O2=1 -g=1 -DNDEBUG=0"
check cppflags-level-none None
check cppflags-level-empty "''"
check cppflags-level-no-type -
# Nothing given: the project's own hardening, each flag once.
cppflags="" cxxflags="" ldflags=""
counts="-D_FORTIFY_SOURCE=2=1 -U_FORTIFY_SOURCE=0 -fstack-protector-strong=1 -Wl,-z,relro,-z,now=1 -pie=1"
check nothing-given Release
# Hardening refused by the environment stays refused; what it leaves out
# is added.
cxxflags="-O2 -fno-stack-protector" ldflags="-Wl,-z,norelro -no-pie"
counts="-fno-stack-protector=1 -fstack-protector-strong=0 -Wl,-z,norelro=1 -Wl,-z,now=1 -pie=0 -fPIE=0"
check refused Release
# An empty build type is the environment's flags, as None is, and so is
# no build type beside CXXFLAGS; no build type and no flags at all is
# RelWithDebInfo.
cppflags="" cxxflags="-O1" ldflags=""
counts="-O1=1 -O2=0 -g=0"
check empty-type "''"
cxxflags="-O1 -g1"
counts="-O1=1 -g1=1 -O2=0 -g=0 -DNDEBUG=0"
check no-type-cxxflags -
cxxflags=""
counts="-O2=1 -g=1 -DNDEBUG=1"
check no-type -
exit $status
