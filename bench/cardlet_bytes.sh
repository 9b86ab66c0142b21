#!/bin/sh
# SPDX-License-Identifier: MIT
# Bytes Cardlet sends to the terminal over its whole run (clear, sixteen
# card rows, pause, clear), in an 80x25 pseudo-terminal recorded by
# util-linux script, for each kind of terminal: the drawing, and apart from
# it the first frame's prefix that sets back the scroll region and wrap
# mode (csr, smam) where the entry has them. Goals for the drawing: at most
# 730 bytes with xterm-256color, 3,745 with tmux-256color, and no more than
# 1,139 (linux), 1,397 (ansi, rxvt-unicode-256color), 372 (vt100) and 739
# (dumb); no colour attribute at all for vt100, no escape byte at all for
# dumb nor for the terminals whose cursor addressing is not ANSI (vt52,
# adm3a), no 24-bit colour for an eight-colour terminal even when
# COLORTERM asks for it, and on dumb no byte more for twenty resizes during
# the pause. bench/least_bytes finds the least a search reaches for each.
#
#   bench/cardlet_bytes.sh [path/to/cardlet]
set -eu

cardlet=${1:-build/cardlet/cardlet}

if [ ! -x "$cardlet" ]; then
  echo "no cardlet at $cardlet; build it first or pass its path" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The bytes the program wrote, into $work/bytes: the recording less
# script's own first line ("Script started ...") and its closing
# "\nScript done ...\n".
# With $resizes set, the window changes size that many times during the
# pause (the program runs with the shell, in the terminal's foreground).
record() {
  log="$work/log"
  run="exec \"$cardlet\""
  if [ -n "${resizes:-}" ]; then
    run="\"$cardlet\" & i=0; sleep 0.3; while [ \$i -lt $resizes ]; do i=\$((i + 1));"
    run="$run stty cols \$((60 + i)); sleep 0.05; done; stty cols 80; wait"
  fi
  env -u COLORTERM -u NO_COLOR SHELL=/bin/sh "$@" \
    script -q -E never -O "$log" -c "stty rows 25 cols 80; $run" \
    </dev/null >/dev/null
  total=$(wc -c <"$log")
  header=$(head -n 1 "$log" | wc -c)
  trailer=$(tail -n 1 "$log" | wc -c)
  tail -c +$((header + 1)) "$log" | head -c $((total - header - trailer - 1)) >"$work/bytes"
}

missed=0
check() {
  if [ "$2" = yes ]; then
    echo "goal: $1: met"
  else
    echo "goal: $1: MISSED" >&2
    missed=1
  fi
}
at_most() { [ "$1" -le "$2" ] && echo yes || echo no; }

# SGR parameters that set a colour: 30-49 and 90-107.
colour_attributes() {
  grep -o "$(printf '\033')\[[0-9;]*m" "$work/bytes" | tr -d 'm[' | tr -d '\033' | tr ';' '\n' |
    grep -cE '^(3[0-9]|4[0-9]|9[0-7]|10[0-7])$' || true
}

escapes() { tr -cd '\033' <"$work/bytes" | wc -c; }
# The bytes of the first frame's prefix: DECSTBM (CSI ... r) and DECAWM on
# (CSI ? 7 h) before anything else.
prefix() {
  head -c 32 "$work/bytes" | LC_ALL=C grep -ao "^\($(printf '\033')\[[0-9;]*r\|$(printf '\033')\[?7h\)*" |
    head -n 1 | tr -d '\n' | wc -c
}
have_entry() { infocmp "$1" >/dev/null 2>&1; }

non_ansi_escapes=0
while IFS='|' read -r label term extra resizes; do
  if ! have_entry "$term"; then
    printf '%-44s %s\n' "$label" "no terminfo entry here"
    continue
  fi
  record TERM="$term" $extra
  first=$(prefix)
  bytes=$(($(wc -c <"$work/bytes") - first))
  printf '%-44s %6s bytes, %s more for the prefix\n' "$label" "$bytes" "$first"
  case $term in
    xterm-256color) [ -z "$extra" ] && xterm=$bytes ;;
    tmux-256color) tmux=$bytes ;;
    linux) linux=$bytes ;;
    ansi) ansi=$bytes ;;
    rxvt-unicode-256color) rxvt=$bytes ;;
    screen) [ -n "$extra" ] && screen_direct=$(grep -c "$(printf '\033')\[[0-9;]*[34]8;2;" "$work/bytes" || true) ;;
    vt100) vt100=$bytes vt100_colours=$(colour_attributes) ;;
    dumb) if [ -n "$resizes" ]; then dumb_resized=$bytes; else dumb=$bytes; dumb_escapes=$(escapes); fi ;;
    vt52 | adm3a) non_ansi_escapes=$((non_ansi_escapes + $(escapes))) ;;
  esac
done <<'TERMINALS'
16 colours, bce, repeat (xterm-256color)|xterm-256color||
16 colours, no bce (tmux-256color)|tmux-256color||
8 colours, bce, erase (linux)|linux||
8 colours, no bce (screen)|screen||
8 colours, COLORTERM=truecolor (screen)|screen|COLORTERM=truecolor|
24-bit colour, bce (xterm-256color)|xterm-256color|COLORTERM=truecolor|
8 colours, am without xenl (ansi)|ansi||
palette colours (rxvt-unicode-256color)|rxvt-unicode-256color||
no colours (vt100)|vt100||
no cursor addressing (dumb)|dumb||
dumb, 20 resizes during the pause|dumb||20
addressing not ANSI (vt52)|vt52||
addressing not ANSI (adm3a)|adm3a||
TERMINALS

check "at most 730 bytes with xterm-256color ($xterm)" "$(at_most "$xterm" 730)"
check "at most 3745 bytes with tmux-256color ($tmux)" "$(at_most "$tmux" 3745)"
check "at most 1139 bytes with linux (${linux:-?})" "$(at_most "${linux:-0}" 1139)"
check "at most 1397 bytes with ansi (${ansi:-?})" "$(at_most "${ansi:-0}" 1397)"
check "at most 1397 bytes with rxvt-unicode-256color (${rxvt:-?})" "$(at_most "${rxvt:-0}" 1397)"
check "at most 372 bytes with vt100 (${vt100:-?})" "$(at_most "${vt100:-0}" 372)"
check "at most 739 bytes with dumb ($dumb)" "$(at_most "$dumb" 739)"
check "no colour attribute for vt100 ($vt100_colours)" "$(at_most "$vt100_colours" 0)"
check "no escape byte for dumb ($dumb_escapes)" "$(at_most "$dumb_escapes" 0)"
check "no 24-bit colour for screen with COLORTERM=truecolor (${screen_direct:-?})" \
  "$(at_most "${screen_direct:-1}" 0)"
check "dumb: no byte more for 20 resizes ($dumb_resized against $dumb)" \
  "$(at_most "$dumb_resized" "$dumb")"
check "no escape byte for vt52 and adm3a, where installed ($non_ansi_escapes)" \
  "$(at_most "$non_ansi_escapes" 0)"
exit "$missed"
