#!/bin/sh
# SPDX-License-Identifier: MIT
# The manual pages format without a warning under every formatter the
# machine has (mandoc, groff), and name the project's version.
#   check_man.sh VERSION PAGE...
set -eu
version=$1
shift
status=0
for page in "$@"; do
  name=$(basename "$page" .1)
  grep -q "^\.TH .* \"$name $version\"" "$page" || { echo "$page: .TH does not say $name $version"; status=1; }
  if command -v mandoc >/dev/null; then
    mandoc -T lint -W warning "$page" || status=1
  fi
  if command -v groff >/dev/null; then
    # For the terminal: the typesetter's default device has no Cyrillic or
    # box-drawing glyphs, which the examples and messages are made of.
    out=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || status=1
    [ -z "$out" ] || { printf '%s: groff:\n%s\n' "$page" "$out"; status=1; }
  fi
done
exit $status
