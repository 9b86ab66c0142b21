#!/bin/sh
# SPDX-License-Identifier: MIT
# Start-up cost of Cardlet and Gridlet, their pauses skipped by a preloaded
# shim, against C programs built here that do the same unavoidable work and
# nothing else: open /dev/tty, silence echo, send the very bytes the program
# sent, restore; for Gridlet also read function.dat and write function.txt.
# A C hello world is shown beside them for scale. Interleaved rounds, the
# median of the per-round ratios and its spread (the medians of each quarter
# of the rounds, the middle half of the ratios), in an 80x25
# pseudo-terminal (util-linux script) and with no terminal at all (setsid).
# Each build folder given is measured in the same rounds, against
# references of its own. Goals: at most 1.10x for a build with the C++
# runtime linked in (STARTUP_GOAL sets another), 1.40x for one that loads
# the shared runtime (STARTUP_GOAL_SHARED).
# A static program (the musl builds) takes no preloaded shim: its pauses
# are skipped by GRIDLET_NO_PAUSE instead, and its frames, no longer told
# apart, go out of the reference in one write. STARTUP_NO_PAUSE=1 measures
# any build so, for a like-for-like comparison. STARTUP_PARTS=1 prices, in
# the same rounds, the start-up work Cardlet does beyond its reference, one
# part at a time (bench/startup_parts.c): the reference with the signals
# taken over, with the terminfo search, with the job-control checks, with
# the program's own imported symbols bound, and with all four.
#
#   bench/startup.sh [build-folder ...] [rounds]
set -eu

rounds=500
builds=
for arg in "$@"; do
  case $arg in
    *[!0-9]* | '') builds="$builds $arg" ;;
    *) rounds=$arg ;;
  esac
done
[ -n "$builds" ] || builds=build
goal=${STARTUP_GOAL:-1.10}
goal_shared=${STARTUP_GOAL_SHARED:-1.40}
here=$(cd "$(dirname "$0")" && pwd)
cc=${CC:-cc}
# The C references and hello world; REFERENCE_CC may build them otherwise
# (static, for the static builds).
reference_cc=${REFERENCE_CC:-$cc}
no_pause=${STARTUP_NO_PAUSE:-}
parts=${STARTUP_PARTS:-}
for build in $builds; do
  for program in "$build/cardlet/cardlet" "$build/gridlet/gridlet"; do
    if [ ! -x "$program" ]; then
      echo "no program at $program; build first or pass the build folder" >&2
      exit 2
    fi
    readelf -l "$program" | grep -q 'program interpreter' || no_pause=1
  done
done

work=$(mktemp -d)
[ -n "${BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
$cc -O2 -shared -fPIC -o "$work/skip_pauses.so" "$here/skip_pauses.c"
$cc -O2 -o "$work/runner" "$here/startup_runner.c"
cp "$here/../examples/function.dat" "$work/"
shim="$work/skip_pauses.so"
# What the shim writes at each pause, to tell the frames apart; bytes no
# frame holds.
mark=$(printf '\036\036\036')

# The bytes `program` sends to an 80x25 terminal: the recording less
# script's first line ("Script started ...") and its "\nScript done ...\n".
capture() {
  log="$work/$1.log"
  (cd "$work" && env -u COLORTERM -u NO_COLOR TERM=xterm-256color SHELL=/bin/sh \
    LD_PRELOAD="$shim" SKIP_PAUSES_MARK="$mark" GRIDLET_NO_PAUSE="$no_pause" \
    script -q -E never -O "$log" -c "stty rows 25 cols 80; exec '$2'" \
    </dev/null >/dev/null)
  total=$(wc -c <"$log")
  header=$(head -n 1 "$log" | wc -c)
  trailer=$(tail -n 1 "$log" | wc -c)
  tail -c +$((header + 1)) "$log" | head -c $((total - header - trailer - 1)) >"$work/$1.bytes"
}

# A C array initialiser of a file's bytes.
as_c_bytes() { od -An -v -tx1 "$1" | sed 's/\([0-9a-f][0-9a-f]\)/0x\1,/g'; }

# The frames of a recording, split at the pause marks, as C statements that
# write each in one piece, as the program did.
frame_writes() {
  od -An -v -tx1 "$1" | tr -s ' \n' '  ' | sed 's/ 1e 1e 1e/ |/g' | tr '|' '\n' |
    awk 'NF > 0 {
      printf "  { static const unsigned char frame[] = {"
      for (i = 1; i <= NF; ++i) printf "0x%s,", $i
      printf "}; if (tty >= 0 && write(tty, frame, sizeof frame) < 0) return 1; }\n"
    }'
}

# The reference: the terminal work always, the file work for Gridlet.
reference() {
  name=$1
  files=$2
  {
    echo '#include <fcntl.h>'
    echo '#include <termios.h>'
    echo '#include <unistd.h>'
    if [ "$files" = yes ]; then
      echo "static const unsigned char result[] = {$(as_c_bytes "$work/function.txt") 0};"
    fi
    cat <<'C'
int main(void) {
  struct termios saved, quiet;
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  const int modes = tty >= 0 && tcgetattr(tty, &saved) == 0;
  if (modes) {
    quiet = saved;
    quiet.c_lflag &= ~(tcflag_t)(ECHO | ECHONL);
    tcsetattr(tty, TCSANOW, &quiet);
  }
C
    frame_writes "$work/$name.bytes"
    if [ "$files" = yes ]; then
      cat <<'C'
  char buffer[4096];
  const int in = open("function.dat", O_RDONLY);
  while (in >= 0 && read(in, buffer, sizeof buffer) > 0) {
  }
  if (in >= 0) close(in);
  const int out = open("function.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out >= 0 && write(out, result, sizeof result - 1) < 0) return 1;
  if (out >= 0) close(out);
C
    fi
    cat <<'C'
  if (modes) tcsetattr(tty, TCSANOW, &saved);
  if (tty >= 0) close(tty);
  return 0;
}
C
  } >"$work/$name.c"
  $reference_cc -O2 -o "$work/${name}_c" "$work/$name.c"
}

# Copies of Cardlet's reference `name`, each with one part of the work the
# program `program` does beyond it, and one with all; built as the
# reference is, those that bind the program's imports also as the programs
# are linked: bound at start (-z now).
part_references() {
  name=$1
  program=$2
  nm -D --undefined-only "$program" | awk '$1 == "U" { sub(/@.*/, "", $2); print $2 }' |
    grep -v -x -e '__libc_start_main' -e '__cxa_finalize' -e '__tls_get_addr' -e '_dl_find_object' \
      -e 'stdout' -e 'stderr' >"$work/$name.imports"
  {
    echo '/* The program'"'"'s imports, by address only: never called. */'
    sed 's/.*/extern char &[];/' "$work/$name.imports"
    echo 'void* volatile startup_bound[] = {'
    sed 's/.*/  &,/' "$work/$name.imports"
    echo '};'
  } >"$work/$name.imports.c"
  # No built-in declaration applies to an address.
  $reference_cc -O2 -fno-builtin -c -o "$work/$name.imports.o" "$work/$name.imports.c"
  for part in SIGNALS:signals TERMINFO:terminfo JOBS:jobs; do
    $reference_cc -O2 "-DPART_${part%%:*}" -o "$work/${name}_${part#*:}" "$work/$name.c" \
      "$here/startup_parts.c"
  done
  $reference_cc -O2 -Wl,-z,now -o "$work/${name}_symbols" "$work/$name.c" "$work/$name.imports.o"
  $reference_cc -O2 -Wl,-z,now -DPART_SIGNALS -DPART_TERMINFO -DPART_JOBS \
    -o "$work/${name}_parts" "$work/$name.c" "$here/startup_parts.c" "$work/$name.imports.o"
}

printf '#include <stdio.h>\nint main(void) { puts("hello, world"); return 0; }\n' >"$work/hello.c"
$reference_cc -O2 -o "$work/hello_c" "$work/hello.c"

# Each build's programs against references of their own, all in the same
# runs; the goal that holds for each build, by whether it loads the shared
# C++ runtime.
set -- "$work/runner" "$work/report" "$rounds"
n=0
goals=
echo "$rounds interleaved rounds, pauses skipped ($([ -n "$no_pause" ] && echo GRIDLET_NO_PAUSE || echo preloaded shim)); median time, median ratio to the reference and its spread"
for build in $builds; do
  n=$((n + 1))
  folder=$(cd "$build" && pwd)
  if readelf -d "$folder/cardlet/cardlet" | grep -q 'libstdc++'; then
    kind="C++ runtime shared"
    goals="$goals $n=$goal_shared"
  else
    kind="C++ runtime linked in"
    goals="$goals $n=$goal"
  fi
  echo "  .$n: $build ($kind)"
  capture "cardlet.$n" "$folder/cardlet/cardlet"
  capture "gridlet.$n" "$folder/gridlet/gridlet"
  reference "cardlet.$n" no
  reference "gridlet.$n" yes
  [ -z "$parts" ] || part_references "cardlet.$n" "$folder/cardlet/cardlet"
  set -- "$@" "cardlet.$n=$folder/cardlet/cardlet:cardlet_c.$n" \
    "gridlet.$n=$folder/gridlet/gridlet:gridlet_c.$n" \
    "cardlet_c.$n=$work/cardlet.${n}_c:hello_c" "gridlet_c.$n=$work/gridlet.${n}_c:hello_c"
  if [ -n "$parts" ]; then
    for part in signals terminfo jobs symbols parts; do
      set -- "$@" "cardlet_$part.$n=$work/cardlet.${n}_$part:cardlet_c.$n"
    done
  fi
done
set -- "$@" "hello_c=$work/hello_c"
echo "in an 80x25 pseudo-terminal (TERM=xterm-256color):"
(cd "$work" && env -u COLORTERM -u NO_COLOR TERM=xterm-256color SHELL=/bin/sh LD_PRELOAD="$shim" \
  GRIDLET_NO_PAUSE="$no_pause" script -q -E never -O /dev/null -c "stty rows 25 cols 80; exec $*" </dev/null >/dev/null)
cat "$work/report"
pty=$(cat "$work/report")
echo "with no terminal:"
(cd "$work" && LD_PRELOAD="$shim" GRIDLET_NO_PAUSE="$no_pause" setsid -w "$@" </dev/null >/dev/null 2>&1)
cat "$work/report"
none=$(cat "$work/report")

missed=0
for entry in $goals; do
  n=${entry%%=*}
  most=${entry#*=}
  verdict=met
  for ratio in $(printf '%s\n%s\n' "$pty" "$none" | grep -E "^ +(cardlet|gridlet)\.$n " |
    sed -n 's/^ *[a-z.0-9]* *[0-9]* us *\([0-9.]*\)x.*/\1/p'); do
    if awk -v r="$ratio" -v g="$most" 'BEGIN { exit !(r > g) }'; then verdict=MISSED; fi
  done
  echo "goal: .$n at most ${most}x the C reference, both programs, both ways: $verdict"
  [ "$verdict" = met ] || missed=1
done
exit "$missed"
