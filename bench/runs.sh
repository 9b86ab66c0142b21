#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Gridlet on a data file whose six header lines are followed by one
# endless number, or by endless white space, beside `wc -l` on the same
# file: the median of ROUNDS interleaved runs of each, and their ratio.
# The file is read from the page cache, as the first round leaves it.
# Usage: bench/runs.sh [build-folder] [megabytes] [rounds]
set -euo pipefail
build=${1:-build-bench}
megabytes=${2:-100}
rounds=${3:-11}
gridlet=$(realpath "$build/gridlet/gridlet")
[ -x "$gridlet" ] || { echo "runs.sh: no $gridlet: build the gridlet target first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The run's time in microseconds; a run that fails stops the bench.
micros() {
  local start end
  start=$(date +%s%N)
  "$@" </dev/null >/dev/null 2>&1 || { echo "runs.sh: $* failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for kind in digits spaces; do
  dir=$work/$kind
  mkdir -p "$dir"
  byte=1
  [ "$kind" = spaces ] && byte=' '
  {
    printf 'h1\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\n'
    head -c $((megabytes * 1000 * 1000)) /dev/zero | tr '\0' "$byte"
  } >"$dir/function.dat"
  : >"$work/gridlet.times"
  : >"$work/wc.times"
  cd "$dir"
  for ((i = 0; i < rounds; i++)); do
    micros env GRIDLET_NO_PAUSE=1 "$gridlet" >>"$work/gridlet.times"
    micros wc -l function.dat >>"$work/wc.times"
  done
  cd - >/dev/null
  g=$(median <"$work/gridlet.times")
  w=$(median <"$work/wc.times")
  awk -v kind="$kind" -v mb="$megabytes" -v g="$g" -v w="$w" 'BEGIN {
    printf "%s MB of %s: gridlet %d us, wc -l %d us, %.2fx\n", mb, kind, g, w, g / w }'
  rm -f "$dir/function.dat"
done
