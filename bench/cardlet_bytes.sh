#!/bin/sh
# Bytes Cardlet sends to the terminal over its whole run (clear, sixteen
# card rows, pause, clear), in an 80x25 pseudo-terminal recorded by
# util-linux script. The goal: at most 3000 bytes to a 16-colour terminal
# with background-colour-erase.
#
#   bench/cardlet_bytes.sh [path/to/cardlet]
set -eu

cardlet=${1:-build/cardlet/cardlet}
goal=3000

if [ ! -x "$cardlet" ]; then
  echo "no cardlet at $cardlet; build it first or pass its path" >&2
  exit 2
fi

# The bytes the program wrote: the recording less script's own first line
# ("Script started ...") and its closing "\nScript done ...\n".
measure() {
  log=$(mktemp)
  env -u COLORTERM -u NO_COLOR SHELL=/bin/sh "$@" \
    script -q -E never -O "$log" -c "stty rows 25 cols 80; exec \"$cardlet\"" \
    </dev/null >/dev/null
  total=$(wc -c <"$log")
  header=$(head -n 1 "$log" | wc -c)
  trailer=$(tail -n 1 "$log" | wc -c)
  rm -f "$log"
  echo $((total - header - trailer - 1))
}

bce=$(measure TERM=xterm-256color)
no_bce=$(measure TERM=tmux-256color)
truecolour=$(measure TERM=xterm-256color COLORTERM=truecolor)

printf '%-36s %6s bytes\n' "16 colours, bce (xterm-256color)" "$bce"
printf '%-36s %6s bytes\n' "16 colours, no bce (tmux-256color)" "$no_bce"
printf '%-36s %6s bytes\n' "24-bit colour, bce (xterm-256color)" "$truecolour"
if [ "$bce" -le "$goal" ]; then
  echo "goal: at most $goal bytes with 16 colours and bce: met"
else
  echo "goal: at most $goal bytes with 16 colours and bce: MISSED" >&2
  exit 1
fi
