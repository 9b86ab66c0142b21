#!/bin/sh
# SPDX-License-Identifier: MIT
# Puts the static site together: the pages, the two programs as
# WebAssembly, the DOS programs with the example, and what the pages take
# from npm, installed by `npm ci` from web/package-lock.json, which pins
# every package's version and integrity hash (npm refuses a download
# whose hash differs). Nothing in the site refers to any other origin.
#   web/make_site.sh SITE WEB_BUILD DOS_BUILD NPM_FOLDER
set -eu
site=$1
programs=$2
dos=$3
npm_folder=$4
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

"$root/tools/npm_ci.sh" "$here" "$npm_folder"
modules=$npm_folder/node_modules

for program in "$dos/cardlet/cardlet.com" "$dos/gridlet/gridlet.exe"; do
  [ -f "$program" ] || { echo "make_site: no $program; make dos first" >&2; exit 1; }
done

rm -rf "$site"
mkdir -p "$site/xterm" "$site/js-dos/emulators" "$site/dos"
for file in index.html dos.html site.css page.js worker.js dos.js; do
  cp "$here/$file" "$site/"
done
for program in cardlet gridlet; do
  cp "$programs/$program/$program.js" "$programs/$program/$program.wasm" "$site/"
done
cp "$root/examples/function.dat" "$site/function.dat"

cp "$modules/@xterm/xterm/lib/xterm.js" "$modules/@xterm/xterm/css/xterm.css" "$site/xterm/"
cp "$modules/js-dos/dist/js-dos.js" "$modules/js-dos/dist/js-dos.css" "$site/js-dos/"
for file in emulators.js wdosbox.js wdosbox.wasm; do
  cp "$modules/emulators/dist/$file" "$site/js-dos/emulators/"
done
cp "$dos/cardlet/cardlet.com" "$site/dos/CARDLET.COM"
cp "$dos/gridlet/gridlet.exe" "$site/dos/GRIDLET.EXE"
cp "$root/examples/function.dat" "$site/dos/FUNCTION.DAT"

# What came from npm, with its licence and the hash it was checked by.
node -e '
  const lock = require(process.argv[1]);
  for (const name of ["@xterm/xterm", "js-dos", "emulators"]) {
    const entry = lock.packages["node_modules/" + name];
    const own = require(process.argv[2] + "/" + name + "/package.json");
    console.log(`${name} ${entry.version} (${own.license}) ${entry.integrity}`);
  }' "$here/package-lock.json" "$modules" >"$site/vendored.txt"
mkdir -p "$site/licences"
cp "$modules/@xterm/xterm/LICENSE" "$site/licences/xterm.txt"
cp "$modules/emulators/LICENSE" "$site/licences/emulators.txt"
