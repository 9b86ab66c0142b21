#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Gridlet of another CPU, C library or system against the Linux build:
# both run on the same data files (the example, tests/cross/data, 300
# generated ones and four whose encoding is decided on more than the
# first buffer), with no terminal and no pauses, side by side; then
# function.txt (or its absence), standard output and the exit status must
# be byte for byte the Linux build's.
#   compare_gridlet.sh OUT REFERENCE [--runner RUNNER] [--snap SNAP] NAME=PROGRAM...
# REFERENCE is the Linux gridlet, run here. Each PROGRAM runs under the
# RUNNER given before it:
#   none    here (an x86-64 build, the static musl one say)
#   qemu    under qemu-user for the CPU NAME starts with, a target triplet,
#           with the cross sysroot /usr/NAME where there is one
#   wine    under wine (the caller sets WINEPREFIX and the rest)
#   dosbox, dosbox-x
#           in one run of that emulator for all the files
#           (tests/dos/dosbox.sh or dosbox_x.sh), each started by SNAP (the
#           DOS build's snap.com); DOS has no standard output to keep
# The runs lie in OUT/gridlet-runs/NAME/Dnnn.
#
# One run alone, as the comparison makes it, for a check of its own:
#   compare_gridlet.sh --run-in DIR RUNNER PROGRAM
# runs PROGRAM in DIR and leaves stdout, stderr and status there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# The longest one run may take (qemu on a loaded machine included); a run
# that hangs then ends with timeout's status and shows as a difference.
run_seconds=300

# A program's path as seen from any folder: each run starts in its own.
absolute() {  # absolute PATH
  case $1 in
    /* | "") echo "$1" ;;
    */*) echo "$PWD/$1" ;;
    *) echo "$1" ;;  # found on the PATH
  esac
}

# One run in DIR of PROGRAM under RUNNER (none, qemu or wine), NAME
# naming the target for qemu.
run_in() {  # run_in DIR RUNNER PROGRAM [NAME]
  local dir=$1 runner=$2 program name=${4:-} got=0
  program=$(absolute "$3")
  local command=("$program")
  case $runner in
    none) ;;
    wine) command=(wine "$program") ;;
    qemu)
      local qemu=qemu-${name%%-*}
      [[ $qemu == qemu-i686 ]] && qemu=qemu-i386
      # The cross sysroot where there is one; a static program needs none.
      command=("$qemu")
      [[ -d /usr/$name ]] && command+=(-L "/usr/$name")
      command+=("$program")
      ;;
    *)
      echo "compare_gridlet: unknown runner $runner" >&2
      return 2
      ;;
  esac
  (cd "$dir" && GRIDLET_NO_PAUSE=1 setsid timeout -k 10 "$run_seconds" "${command[@]}" </dev/null >stdout 2>stderr) ||
    got=$?
  echo "$got" >"$dir/status"
}

if [[ ${1:-} == --run-in ]]; then
  shift
  run_in "$@"
  exit 0
fi

out=$1
reference=$(absolute "$2")
shift 2
runs=$out/gridlet-runs
rm -rf "$runs"
mkdir -p "$runs/data"

# ---- The data files -------------------------------------------------------

"$here/generate_data.sh" "$runs/data" 300 2026
# Files whose encoding is decided on more than the first 4 KiB a data
# file's buffer holds on DOS, the smallest.
as() { head -c "$1" /dev/zero | tr '\0' a; }
table() { printf '\n\320\242 2\n3\n4\n---\n===\n'; seq 30 | sed 's/$/.25e-3/'; }
{ printf '\320\242'; as 70000; table; printf '\377\n'; } >"$runs/data/w1.dat"
{ as 65536; table; } >"$runs/data/w2.dat"
{ printf '\357\273\277\320\242'; as 8192; table; } >"$runs/data/w3.dat"
{ printf '\320\242'; as 65533; printf '\320\242'; table; } >"$runs/data/w4.dat"
data=("$root/examples/function.dat" "$here"/data/*.dat "$runs"/data/generated_*.dat "$runs"/data/w?.dat)

# Each target's folders Dnnn (short enough for DOS), one a data file.
prepare() {  # prepare NAME DATA_FILE_NAME
  local i=0 f dir
  for f in "${data[@]}"; do
    i=$((i + 1))
    dir=$runs/$1/$(printf 'D%03d' "$i")
    mkdir -p "$dir"
    cp "$f" "$dir/$2"
  done
}
source_of() {  # source_of DIR: the data file a run's folder was given
  local i=$((10#${1#D}))
  echo "${data[i - 1]}"
}

# ---- The runs -------------------------------------------------------------

# Every DOS file in one emulator's run: a batch file going through the
# folders.
dos_runs() {  # dos_runs EMULATOR NAME PROGRAM SNAP
  local emulator=$root/tests/dos/dosbox.sh
  [[ $1 == dosbox-x ]] && emulator=$root/tests/dos/dosbox_x.sh
  shift
  local folder=$runs/$1 dir
  cp "$2" "$folder/GRIDLET.EXE"
  cp "$3" "$folder/SNAP.COM"
  for dir in "$folder"/D*; do
    printf 'CD %s\r\n..\\SNAP 1000 RUN ..\\GRIDLET.EXE\r\nCD ..\r\n' "$(basename "$dir")" >>"$folder/RUN.BAT"
  done
  "$emulator" "$folder" "SET GRIDLET_NO_PAUSE=1" "CALL RUN.BAT" || true
  # SNAP's RUN.ST holds the status and DOS's termination type (0: a
  # normal end); any other type is kept beside the status, a difference.
  local st
  for dir in "$folder"/D*; do
    st=$(tr -d '\r\n' <"$dir/RUN.ST" 2>/dev/null || echo "none")
    if [[ $st == *" 0" ]]; then echo "${st% 0}" >"$dir/status"; else echo "$st" >"$dir/status"; fi
    [[ ! -e $dir/FUNCTION.TXT ]] || mv "$dir/FUNCTION.TXT" "$dir/function.txt"
  done
}

names=()
parts_of=()
runner=none
snap=
list=$runs/runs.list
prepare reference function.dat
# One run a line of four fields, each ended by a NUL: paths may hold spaces.
for dir in "$runs"/reference/D*; do printf '%s\0' "$dir" none "$reference" reference; done >"$list"
dos_jobs=()
while (($#)); do
  case $1 in
    --runner) runner=$2; shift 2; continue ;;
    --snap) snap=$2; shift 2; continue ;;
  esac
  name=${1%%=*}
  program=$(absolute "${1#*=}")
  shift
  [[ $name != reference && -n $program && $program != "$name" ]] ||
    { echo "compare_gridlet: a target is NAME=PROGRAM, not $name" >&2; exit 2; }
  names+=("$name")
  if [[ $runner == dosbox || $runner == dosbox-x ]]; then
    [[ -n $snap ]] || { echo "compare_gridlet: the $runner runner needs --snap" >&2; exit 2; }
    prepare "$name" FUNCTION.DAT
    parts_of+=("function.txt status")
    dos_runs "$runner" "$name" "$program" "$snap" &
    dos_jobs+=($!)
  else
    prepare "$name" function.dat
    parts_of+=("function.txt stdout status")
    for dir in "$runs/$name"/D*; do printf '%s\0' "$dir" "$runner" "$program" "$name"; done >>"$list"
  fi
done
((${#names[@]})) || { echo "compare_gridlet: no program to compare" >&2; exit 2; }

export -f run_in absolute
export run_seconds
xargs -0 -n 4 -P "$("$root/tools/jobs.sh")" bash -c 'run_in "$@"' run_in <"$list"
for job in "${dos_jobs[@]}"; do wait "$job" || true; done

# ---- The comparison -------------------------------------------------------

same() {  # same A B: both absent, or the same bytes
  if [[ -e $1 || -e $2 ]]; then cmp -s "$1" "$2"; fi
}
failed=0
grep -qx 0 "$runs/reference/D001/status" || { echo "compare_gridlet: the example failed on Linux" >&2; failed=1; }
for k in "${!names[@]}"; do
  name=${names[k]}
  differing=0
  for dir in "$runs"/reference/D*; do
    d=$(basename "$dir")
    for part in ${parts_of[k]}; do
      if ! same "$dir/$part" "$runs/$name/$d/$part"; then
        echo "compare_gridlet: $name: $part differs from the Linux build's for $(source_of "$d")" >&2
        differing=$((differing + 1))
      fi
    done
  done
  if ((differing)); then
    failed=1
    cat "$runs/$name"/dosbox*.out "$runs/$name"/dosbox*.err 2>/dev/null >&2 || true
  else
    echo "compare_gridlet: $name gives the Linux build's ${parts_of[k]// /, } for ${#data[@]} data files"
  fi
done
exit "$failed"
