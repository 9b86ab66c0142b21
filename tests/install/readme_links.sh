#!/bin/sh
# SPDX-License-Identifier: MIT
# The README as installed reads right on its own: every relative link and
# picture in it names a file that is there, in the folder it is installed
# in. Prints each one that is not, and fails.
#   readme_links.sh DOCDIR
set -eu
docs=$1
[ -f "$docs/README.md" ] || { echo "no README.md in $docs"; exit 1; }
status=0
for target in $(grep -o '\](\([^)]*\))' "$docs/README.md" | sed 's/^](//; s/)$//; s/#.*//'); do
  case $target in
    *:*|'') continue ;;
  esac
  [ -e "$docs/$target" ] || { echo "README.md links to $target, which is not installed"; status=1; }
done
exit $status
