#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs Gridlet on every data file of tests/cross/data and the example, on
# x86-64 and for each other target (under qemu for another CPU; an x86_64
# one, such as the static musl build, here), all side by side, and
# compares function.txt, standard output and the exit status byte for
# byte with the x86-64 run. No terminal: nothing is drawn.
# Usage: compare_gridlet.sh OUT X86_GRIDLET TARGET...
# (each target's program is OUT/TARGET/build/gridlet/gridlet)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$1
native=$2
shift 2
runs=$out/gridlet-runs
rm -rf "$runs"
mkdir -p "$runs"

data=("$root/examples/function.dat" "$here"/data/*.dat)

run() {  # run DIR COMMAND...
  local dir=$1
  shift
  (cd "$dir" && setsid "$@" </dev/null >stdout 2>stderr; echo $? >status) &
}

for t in x86_64 "$@"; do
  for f in "${data[@]}"; do
    dir=$runs/$t/$(basename "$f" .dat)
    mkdir -p "$dir"
    cp "$f" "$dir/function.dat"
    if [[ $t == x86_64 ]]; then
      run "$dir" "$native"
    elif [[ $t == x86_64-* ]]; then
      run "$dir" "$out/$t/build/gridlet/gridlet"
    else
      qemu=qemu-${t%%-*}
      [[ $qemu == qemu-i686 ]] && qemu="qemu-i386"
      # The cross sysroot where there is one; a static program needs none.
      sysroot=()
      [[ -d /usr/$t ]] && sysroot=(-L "/usr/$t")
      run "$dir" "$qemu" "${sysroot[@]}" "$out/$t/build/gridlet/gridlet"
    fi
  done
done
wait

failed=0
for t in "$@"; do
  for f in "${data[@]}"; do
    name=$(basename "$f" .dat)
    for part in function.txt stdout status; do
      if ! cmp -s "$runs/x86_64/$name/$part" "$runs/$t/$name/$part"; then
        echo "cross: $t differs from x86-64 in $part for $name" >&2
        failed=1
      fi
    done
  done
done
grep -q '^0$' "$runs/x86_64/function/status" || { echo "cross: the example failed on x86-64" >&2; failed=1; }
((failed == 0)) && echo "cross: gridlet gives the same results on x86-64 and $* for ${#data[@]} data files"
exit "$failed"
