#!/bin/sh
# SPDX-License-Identifier: MIT
# The DOS programs' sizes, from a DOS build folder: each file, and for
# GRIDLET.EXE its code, the room its 64 KiB code segment has left and the
# memory its header asks DOS for. Goal: at least 2 KiB of the code segment
# free, room for the next change (the linker refuses only a segment that
# overflows). Exit status 1 when the goal is missed.
#   bench/dos_room.sh [build-dos]
set -eu
build=${1:-build-dos}
exe=$build/gridlet/gridlet.exe
com=$build/cardlet/cardlet.com
goal=2048
segment=65536
paragraph=16
prefix=256

if [ ! -f "$exe" ] || [ ! -f "$com" ]; then
  echo "no DOS programs in $build; run make dos first or pass the folder" >&2
  exit 2
fi

# A little-endian word of the .EXE header at byte OFFSET.
word() {
  od -An -tu2 -j "$1" -N 2 "$exe" | tr -d ' '
}
size=$(wc -c <"$exe")
header=$(($(word 8) * paragraph))
extra=$(($(word 10) * paragraph))
code=$(($(word 14) * paragraph))
image=$(((size - header + paragraph - 1) / paragraph * paragraph))
free=$((segment - code))

echo "CARDLET.COM: $(wc -c <"$com") bytes, 65536 of memory with its prefix"
echo "GRIDLET.EXE: $size bytes; code $code bytes, $free of its segment free (goal: at least $goal);" \
  "$((prefix + image + extra)) bytes of memory asked for with its prefix"
if [ "$free" -lt "$goal" ]; then
  echo "goal missed: the code segment has less than $goal bytes free"
  exit 1
fi
