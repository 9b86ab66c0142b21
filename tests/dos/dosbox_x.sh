#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs DOS command lines in DOSBox-X as tests/dos/dosbox.sh runs them in
# DOSBox: FOLDER is C:, each LINE runs in turn from there, and the files
# the lines wrote are in FOLDER after. DOSBOX_X_MODULES names the
# emulators package's folder (tools/dosbox_x_install.sh); DOSBOX_MACHINE,
# DOSBOX_CPU and DOSBOX_FPU the machine (tests/dos/dosbox_x.js). A run
# whose emulator died, which DOSBox-X in node now and then does, is tried
# again, up to three times in all; each is bounded.
#   tests/dos/dosbox_x.sh FOLDER LINE...
set -eu
folder=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
kDied=3
tries=3

try=1
while :; do
  status=0
  timeout -k 10 120 node "$here/dosbox_x.js" "$DOSBOX_X_MODULES" "$folder" "$@" \
    2>>"$folder/dosbox_x.err" || status=$?
  [ "$status" -eq "$kDied" ] && [ "$try" -lt "$tries" ] || break
  echo "dosbox_x: the emulator died in try $try; trying again"
  try=$((try + 1))
done
exit "$status"
