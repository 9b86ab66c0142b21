#!/bin/sh
# SPDX-License-Identifier: MIT
# One scenario of the DOS build in DOSBox, checked against the golden
# pictures and the Linux build:
#   tests/dos/check.sh SCENARIO DOS_BUILD DOS_SCREEN LINUX_BUILD
# DOS_BUILD is the DOS build folder, DOS_SCREEN the comparer
# (dos_screen), LINUX_BUILD the ordinary build with the programs.
#   cardlet_card      the card at half its pause and after, exit status 0
#   cardlet_no_pause  GRIDLET_NO_PAUSE set: the screen after, status 0
#   cardlet_help      --help, -h and --version as the Linux build gives
#                     them, in CR LF lines
set -eu
scenario=$1
dos_build=$2
dos_screen=$3
linux_build=$4
here=$(cd "$(dirname "$0")" && pwd)
golden=$here/../golden

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$dos_build/cardlet/cardlet.com" "$scratch/CARDLET.COM"
cp "$dos_build/tests/dos/snap.com" "$scratch/SNAP.COM"

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# SNAP's screen NAME.EXT against a golden picture.
screen_is() {
  if [ ! -f "$scratch/$1" ]; then
    fail "no screen $1"
  elif ! "$dos_screen" "$scratch/$1" "$golden/$2"; then
    fail "$1 is not $2"
  fi
}

# NAME.ST: the exit status and DOS's termination type (0: a normal end).
status_is() {
  got=$(tr -d '\r\n' <"$scratch/$1.ST" 2>/dev/null || echo none)
  [ "$got" = "$2 0" ] || fail "$1: status and type '$got', expected '$2 0'"
}

# A file the DOS program wrote against what the Linux program prints,
# each line ended by CR LF.
output_is() {
  file=$1
  shift
  expected=$scratch/expected.out
  "$@" | sed 's/$/\r/' >"$expected"
  cmp "$expected" "$scratch/$file" || fail "$file differs from: $*"
}

# 18.2 ticks a second: tick 27 is half way through the three-second card.
case $scenario in
  cardlet_card)
    "$here/dosbox.sh" "$scratch" "SNAP 27 CARD CARDLET.COM"
    screen_is CARD.MID title_card_pause.txt
    screen_is CARD.END title_card_after.txt
    status_is CARD 0
    ;;
  cardlet_no_pause)
    "$here/dosbox.sh" "$scratch" "SET GRIDLET_NO_PAUSE=1" "SNAP 1000 QUICK CARDLET.COM"
    screen_is QUICK.END title_card_after.txt
    status_is QUICK 0
    ;;
  cardlet_help)
    "$here/dosbox.sh" "$scratch" "CARDLET.COM --help > HELP.TXT" \
      "CARDLET.COM -h > H.TXT" "CARDLET.COM --version > VERSION.TXT"
    output_is HELP.TXT "$linux_build/cardlet/cardlet" --help
    output_is H.TXT "$linux_build/cardlet/cardlet" -h
    output_is VERSION.TXT "$linux_build/cardlet/cardlet" --version
    ;;
  *)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
[ "$failed" -eq 0 ] || cat "$scratch/dosbox.out"
exit "$failed"
