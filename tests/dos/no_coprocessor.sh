#!/bin/sh
# SPDX-License-Identifier: MIT
# No instruction of the floating-point unit (the escapes D8h-DFh, and
# WAIT, 9Bh) in any object the DOS build compiled, so that neither
# program needs a coprocessor: each object's code disassembled as the
# 16-bit code it is, every mnemonic of the unit beginning with "f".
#   tests/dos/no_coprocessor.sh DOS_BUILD
set -eu
dos_build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The mnemonics of the unit's instructions in a disassembly, one a line.
unit_instructions() {
  awk -F'\t' '$3 ~ /^f/ { print $3 }'
}

# The filter itself, on the three kinds of byte it must find: an escape
# with a register (D9 C0, fld), one with memory (D9 06 .., flds) and WAIT.
printf '\331\300\331\006\000\000\233\220' >"$scratch/sample.bin"
found=$(objdump -D -b binary -m i8086 "$scratch/sample.bin" | unit_instructions | wc -l)
if [ "$found" -ne 3 ]; then
  echo "FAIL: the scan finds $found of the 3 instructions in its own sample"
  exit 1
fi

objects=0
instructions=0
failed=0
# One name a line, so that a build folder's spaces are kept.
find "$dos_build" -name '*.obj' | sort >"$scratch/objects"
while IFS= read -r object; do
  objdump -d -C -M i8086 "$object" >"$scratch/code.txt"
  objects=$((objects + 1))
  instructions=$((instructions + $(awk -F'\t' 'NF >= 3' "$scratch/code.txt" | wc -l)))
  if [ -n "$(unit_instructions <"$scratch/code.txt")" ]; then
    echo "FAIL: $object has floating-point unit instructions:"
    awk -F'\t' '/^[0-9a-f]+ </ { f = $0 } $3 ~ /^f/ { print "  " f " " $3 }' "$scratch/code.txt"
    failed=1
  fi
done <"$scratch/objects"
# A build folder with nothing in it, or a disassembler that saw no code,
# would pass for clean.
if [ "$objects" -lt 10 ] || [ "$instructions" -lt 1000 ]; then
  echo "FAIL: only $objects objects and $instructions instructions in $dos_build"
  exit 1
fi
echo "$objects objects, $instructions instructions, none of the floating-point unit"
exit "$failed"
