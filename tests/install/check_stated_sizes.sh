#!/bin/sh
# SPDX-License-Identifier: MIT
# The programs' sizes as the documents state them stay true from build to
# build: rounded ("about 200 KB"), never an exact count of bytes, which the
# next change to the code, the compiler or its flags makes false. An exact
# count is a figure of four digits or more written with a thousands comma
# on a line that says "bytes", or in a table whose heading says so.
#   check_stated_sizes.sh SOURCE
set -eu
source=$1
status=0
for file in README.md docs/*.md linux/README.md.in windows/README.txt dos/README.TXT.in; do
  [ -f "$source/$file" ] || continue
  found=$(awk '
    /^\|/ { if (!in_table) { in_table = 1; bytes_table = tolower($0) ~ /\| *bytes *\|/ } }
    !/^\|/ { in_table = 0; bytes_table = 0 }
    /[0-9],[0-9][0-9][0-9]/ && (tolower($0) ~ /bytes/ || bytes_table) { print FILENAME ":" FNR ": " $0 }
  ' "$source/$file")
  [ -z "$found" ] || { printf '%s\n' "$found"; status=1; }
done
[ $status = 0 ] && echo "no exact program size stated" || echo "exact sizes stated: round them (about N KB)"
exit $status
