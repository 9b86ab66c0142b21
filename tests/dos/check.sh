#!/bin/sh
# SPDX-License-Identifier: MIT
# One scenario of the DOS build in DOSBox, checked against the golden
# pictures and the Linux build:
#   tests/dos/check.sh SCENARIO DOS_BUILD DOS_SCREEN LINUX_BUILD
# With DOS_EMULATOR=dosbox-x it runs in DOSBox-X instead
# (tests/dos/dosbox_x.sh, whose DOSBOX_CPU and DOSBOX_FPU choose the
# processor and whether it has a floating-point unit).
# DOS_BUILD is the DOS build folder, DOS_SCREEN the comparer
# (dos_screen), LINUX_BUILD the ordinary build with the programs.
#   runtime           the DOS runtime's own checks (RTCHECK)
#   cardlet_card      the card at half its pause and after, exit status 0,
#                     the video state as found; the same over midnight
#   cardlet_no_pause  GRIDLET_NO_PAUSE set: the screen after, status 0
#   cardlet_break     a Ctrl-C, a Ctrl-2 and a Ctrl-Break half way: the
#                     screen cleared, status 130, INT 1Bh given back
#   cardlet_help      --help, -h, /? and --version as the Linux build gives
#                     them, in CR LF lines, the usage's last line pointing
#                     at README.TXT, /? among the options
#   cardlet_rows      started on 50 rows with blink off: both given back,
#                     at the end and after a Ctrl-C; the same for 43 rows
#   cardlet_memory    a block smaller than its 64 KiB: refused, status 3,
#                     the memory after the block untouched; one large
#                     enough: the card
#   cardlet_mono      a monochrome adapter: refused, status 3
#   gridlet_memory    a block too small: DOS refuses it; one large enough:
#                     the table, the memory after it untouched
#   gridlet_done      the example: the card half way, the message after,
#                     status 0, function.txt as the Linux build writes it
#   gridlet_no_data   no function.dat: its message, status 1, no file made
#   gridlet_result_folder  function.txt a folder, which DOS will not
#                     create: its message, status 1, the folder kept
#   gridlet_read_only  function.txt read-only: its message, status 1, the
#                     file as it was (DOSBox run as an ordinary user, for
#                     whom the system refuses the write)
#   gridlet_cross     the data files of the comparison with Linux
#                     (tests/cross/compare_gridlet.sh), no pauses:
#                     function.txt (or none) and the status as the Linux
#                     build's
#   gridlet_help      --help, /? and --version as the Linux build gives
#                     them, the usage's last line pointing at README.TXT;
#                     /? with FUNCTION.DAT there: status 0, no FUNCTION.TXT
#   gridlet_mono      a monochrome adapter: refused, status 3, no file
#                     made
#   cpu_refused       on a processor before the 386 (DOSBox-X): each program
#                     says what it needs, ERRORLEVEL 3, no file made
#   cpu_runs          on a 386 or later: each program runs, function.txt as
#                     the Linux build writes it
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
cp "$dos_build/gridlet/gridlet.exe" "$scratch/GRIDLET.EXE"
cp "$dos_build/tests/dos/snap.com" "$scratch/SNAP.COM"
cp "$dos_build/tests/dos/screen.com" "$scratch/SCREEN.COM"

# The emulator the lines run in.
run_dos() {
  case ${DOS_EMULATOR:-dosbox} in
    dosbox-x) "$here/dosbox_x.sh" "$@" ;;
    *) "$here/dosbox.sh" "$@" ;;
  esac
}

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

# NAME.VID: the video mode, the last row, blink, and INT 1Bh as it was.
video_is() {
  got=$(tr -d '\r\n' <"$scratch/$1.VID" 2>/dev/null || echo none)
  [ "$got" = "$2" ] || fail "$1: video state '$got', expected '$2'"
}

# A card run NAME: the card at its pause and the blank screen after, exit
# status STATUS, and the 80x25 colour mode with blink and INT 1Bh given back.
card_run_is() {
  screen_is "$1.MID" title_card_pause.txt
  screen_is "$1.END" title_card_after.txt
  status_is "$1" "$2"
  video_is "$1" "3 24 1 1"
}

# NAME.MEM: the block after the program's as SNAP filled it. DOSBox itself
# writes the 6 bytes below a .COM's 64 KiB top before the program's first
# instruction, wherever its block ends (a DOS of the time put SP at the
# block's end instead): those alone may have changed.
memory_kept() {
  got=$(tr -d '\r\n' <"$scratch/$1.MEM" 2>/dev/null || echo none)
  case $got in
    kept) ;;
    "changed "*)
      set -- $1 $got
      [ $(($4 - $3)) -le 5 ] || fail "$1: the next block changed from byte $3 to $4"
      ;;
    *) fail "$1: memory after the block '$got'" ;;
  esac
}

# Gridlet on Linux in DIR with no terminal and no pauses, as the
# comparison with Linux runs it; its status in DIR/status.
linux_gridlet() {
  "$here/../cross/compare_gridlet.sh" --run-in "$1" none "$linux_build/gridlet/gridlet"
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

# The usage text as the Linux program prints it, its last line (where to
# read more) the DOS one: README.TXT beside PROGRAM, for there is no manual;
# /? listed after --help.
help_is() {
  file=$1
  program=$2
  shift 2
  expected=$scratch/expected.out
  "$@" | sed -e "s/^The manual page: man .*/More in README.TXT, beside $program./" \
    -e '/^  -h, --help /a\
  /?             the same as --help' | sed 's/$/\r/' >"$expected"
  cmp "$expected" "$scratch/$file" || fail "$file differs from: $* (with $program's last line)"
}

# The text of a screen SCREEN.COM kept, one line a row.
screen_text() {
  od -An -v -tu1 -w2 "$1" | awk '{ printf "%c", $1 } NR % 80 == 0 { print "" }'
}

# 18.2 ticks a second: tick 27 is half way through the three-second card.
case $scenario in
  runtime)
    cp "$dos_build/tests/dos/rtcheck.com" "$scratch/RTCHECK.COM"
    run_dos "$scratch" "SET RTCHECK_VALUE=A=B" "SNAP 1000 RT RTCHECK.COM one two > RT.TXT"
    tr -d '\r' <"$scratch/RT.TXT" 2>/dev/null || fail "no RT.TXT"
    status_is RT 0
    ;;
  cardlet_card)
    run_dos "$scratch" "SNAP 27 CARD CARDLET.COM" "SNAP /N 27 NIGHT CARDLET.COM"
    for run in CARD NIGHT; do
      card_run_is $run 0
    done
    ;;
  cardlet_no_pause)
    run_dos "$scratch" "SET GRIDLET_NO_PAUSE=1" "SNAP 1000 QUICK CARDLET.COM"
    screen_is QUICK.END title_card_after.txt
    status_is QUICK 0
    ;;
  cardlet_break)
    run_dos "$scratch" "SNAP /C 27 BREAK CARDLET.COM" "SNAP /2 27 TWO CARDLET.COM" \
      "SNAP /B 27 BRK CARDLET.COM"
    for run in BREAK TWO BRK; do
      card_run_is $run 130
    done
    ;;
  cardlet_rows)
    run_dos "$scratch" "SNAP /L /C 27 BREAK CARDLET.COM" "SET GRIDLET_NO_PAUSE=1" \
      "SNAP /L 1000 QUICK CARDLET.COM" "SNAP /E 1000 EGA CARDLET.COM"
    status_is BREAK 130
    video_is BREAK "3 49 0 1"
    status_is QUICK 0
    video_is QUICK "3 49 0 1"
    status_is EGA 0
    video_is EGA "3 42 0 1"
    ;;
  cardlet_memory)
    # Paragraphs free: DOS takes some for its copy of the environment.
    run_dos "$scratch" "SET GRIDLET_NO_PAUSE=1" "SNAP /M 3000 1000 SMALL CARDLET.COM" \
      "SNAP /M 4096 1000 SHORT CARDLET.COM" "SNAP /M 4200 1000 ENOUGH CARDLET.COM"
    status_is SMALL 3
    memory_kept SMALL
    status_is SHORT 3
    memory_kept SHORT
    status_is ENOUGH 0
    memory_kept ENOUGH
    screen_is ENOUGH.END title_card_after.txt
    ;;
  cardlet_mono)
    DOSBOX_MACHINE=hercules run_dos "$scratch" "SNAP 1000 MONO CARDLET.COM"
    status_is MONO 3
    ;;
  gridlet_memory)
    cp "$here/../../examples/function.dat" "$scratch/FUNCTION.DAT"
    run_dos "$scratch" "SET GRIDLET_NO_PAUSE=1" "SNAP /M 7800 1000 SHORT GRIDLET.EXE" \
      "SNAP /M 8200 1000 ENOUGH GRIDLET.EXE"
    [ ! -e "$scratch/SHORT.ST" ] || fail "GRIDLET.EXE ran in too small a block"
    status_is ENOUGH 0
    memory_kept ENOUGH
    screen_is ENOUGH.END gridlet_done.txt
    ;;
  gridlet_mono)
    cp "$here/../../examples/function.dat" "$scratch/FUNCTION.DAT"
    DOSBOX_MACHINE=hercules run_dos "$scratch" "SNAP 1000 MONO GRIDLET.EXE"
    status_is MONO 3
    [ ! -e "$scratch/FUNCTION.TXT" ] || fail "function.txt was made"
    ;;
  cardlet_help)
    run_dos "$scratch" "CARDLET.COM --help > HELP.TXT" \
      "CARDLET.COM -h > H.TXT" "CARDLET.COM /? > Q.TXT" "CARDLET.COM --version > VERSION.TXT"
    help_is HELP.TXT CARDLET.COM "$linux_build/cardlet/cardlet" --help
    help_is H.TXT CARDLET.COM "$linux_build/cardlet/cardlet" -h
    help_is Q.TXT CARDLET.COM "$linux_build/cardlet/cardlet" --help
    output_is VERSION.TXT "$linux_build/cardlet/cardlet" --version
    ;;
  gridlet_done)
    cp "$here/../../examples/function.dat" "$scratch/FUNCTION.DAT"
    run_dos "$scratch" "SNAP 27 RUN GRIDLET.EXE"
    screen_is RUN.MID title_card_pause.txt
    screen_is RUN.END gridlet_done.txt
    status_is RUN 0
    mkdir "$scratch/linux"
    cp "$here/../../examples/function.dat" "$scratch/linux/"
    linux_gridlet "$scratch/linux"
    cmp "$scratch/linux/function.txt" "$scratch/FUNCTION.TXT" || fail "function.txt differs"
    ;;
  gridlet_no_data)
    run_dos "$scratch" "SET GRIDLET_NO_PAUSE=1" "SNAP 1000 RUN GRIDLET.EXE"
    screen_is RUN.END gridlet_data_open_failed.txt
    status_is RUN 1
    [ ! -e "$scratch/FUNCTION.TXT" ] || fail "function.txt was made"
    ;;
  gridlet_result_folder)
    cp "$here/../../examples/function.dat" "$scratch/FUNCTION.DAT"
    mkdir "$scratch/FUNCTION.TXT"
    run_dos "$scratch" "SET GRIDLET_NO_PAUSE=1" "SNAP 1000 RUN GRIDLET.EXE"
    screen_is RUN.END gridlet_result_open_failed.txt
    status_is RUN 1
    [ -d "$scratch/FUNCTION.TXT" ] || fail "the folder function.txt is gone"
    cmp "$here/../../examples/function.dat" "$scratch/FUNCTION.DAT" || fail "function.dat changed"
    ;;
  gridlet_read_only)
    cp "$here/../../examples/function.dat" "$scratch/FUNCTION.DAT"
    printf 'kept\r\n' >"$scratch/FUNCTION.TXT"
    chmod 444 "$scratch/FUNCTION.TXT"
    chmod 777 "$scratch"
    # root writes any file: DOSBox then runs as nobody, from a copy of the
    # runner in the scratch folder, since the source may lie in a folder
    # only its owner can enter.
    as_user=
    [ "$(id -u)" -ne 0 ] || as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
    cp "$here/dosbox.sh" "$scratch/dosbox.sh"
    $as_user sh "$scratch/dosbox.sh" "$scratch" "SET GRIDLET_NO_PAUSE=1" "SNAP 1000 RUN GRIDLET.EXE"
    screen_is RUN.END gridlet_result_open_failed.txt
    status_is RUN 1
    [ "$(cat "$scratch/FUNCTION.TXT")" = "$(printf 'kept\r')" ] || fail "function.txt changed"
    ;;
  gridlet_cross)
    "$here/../cross/compare_gridlet.sh" "$scratch" "$linux_build/gridlet/gridlet" \
      --runner "${DOS_EMULATOR:-dosbox}" --snap "$dos_build/tests/dos/snap.com" dos="$dos_build/gridlet/gridlet.exe" || failed=1
    ;;
  gridlet_help)
    cp "$here/../../examples/function.dat" "$scratch/FUNCTION.DAT"
    run_dos "$scratch" "GRIDLET.EXE --help > HELP.TXT" "GRIDLET.EXE /? > Q.TXT" \
      "SNAP 1000 ASK GRIDLET.EXE /?" "GRIDLET.EXE --version > VERSION.TXT"
    help_is HELP.TXT GRIDLET.EXE "$linux_build/gridlet/gridlet" --help
    help_is Q.TXT GRIDLET.EXE "$linux_build/gridlet/gridlet" --help
    status_is ASK 0
    [ ! -e "$scratch/FUNCTION.TXT" ] || fail "/? made function.txt"
    output_is VERSION.TXT "$linux_build/gridlet/gridlet" --version
    ;;
  cpu_refused)
    cp "$here/../../examples/function.dat" "$scratch/FUNCTION.DAT"
    level3='IF ERRORLEVEL 3 IF NOT ERRORLEVEL 4 MKDIR'
    run_dos "$scratch" "CARDLET.COM" "$level3 CARD3" "GRIDLET.EXE" "$level3 GRID3" "SCREEN CPU.SCR"
    [ -d "$scratch/CARD3" ] || fail "CARDLET.COM: not ERRORLEVEL 3"
    [ -d "$scratch/GRID3" ] || fail "GRIDLET.EXE: not ERRORLEVEL 3"
    said=$(screen_text "$scratch/CPU.SCR" 2>/dev/null | grep -c '^This program needs a 386 or later processor\. *$' || true)
    [ "$said" -eq 2 ] || fail "the line saying what is needed shown $said times, not 2"
    [ ! -e "$scratch/FUNCTION.TXT" ] || fail "function.txt was made"
    ;;
  cpu_runs)
    cp "$here/../../examples/function.dat" "$scratch/FUNCTION.DAT"
    run_dos "$scratch" "SET GRIDLET_NO_PAUSE=1" "SNAP 1000 CARD CARDLET.COM" "SNAP 1000 RUN GRIDLET.EXE"
    status_is CARD 0
    screen_is CARD.END title_card_after.txt
    status_is RUN 0
    mkdir "$scratch/linux"
    cp "$here/../../examples/function.dat" "$scratch/linux/"
    linux_gridlet "$scratch/linux"
    cmp "$scratch/linux/function.txt" "$scratch/FUNCTION.TXT" || fail "function.txt differs"
    ;;
  *)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
[ "$failed" -eq 0 ] || cat "$scratch"/dosbox*.out "$scratch"/dosbox*.err 2>/dev/null || true
exit "$failed"
