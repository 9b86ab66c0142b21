#!/bin/sh
# Installs the build into a scratch prefix and checks both programs land in bin/.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in gridlet cardlet; do
  [ -x "$prefix/bin/$program" ] || { echo "missing $prefix/bin/$program"; exit 1; }
done
echo "installed: $(ls "$prefix/bin" | tr '\n' ' ')"
