#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs DOS command lines in DOSBox with no display and no sound: FOLDER is
# mounted as C:, each LINE runs in turn from there, and DOSBox ends after
# the last. Its own settings and log stay in FOLDER. DOSBOX_MACHINE names
# another machine than a VGA (hercules: a monochrome adapter).
#   tests/dos/dosbox.sh FOLDER LINE...
set -eu
folder=$(cd "$1" && pwd)
shift
conf=$folder/dosbox.cnf
{
  cat <<EOF
[sdl]
output=surface
[dosbox]
machine=${DOSBOX_MACHINE:-svga_s3}
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$folder"
c:
EOF
  for line in "$@"; do printf '%s\n' "$line"; done
  echo exit
} >"$conf"
# A run is seconds; the limit only ends one that hangs, killed when it
# ignores the signal to end.
HOME=$folder SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout -k 10 120 dosbox -conf "$conf" -noconsole >"$folder/dosbox.out" 2>&1
