#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the second DOS emulator of the DOS checks, DOSBox-X compiled to
# WebAssembly, which runs in plain node: npm's `emulators` package, pinned
# to a version and integrity hash (tools/npm_pinned.sh), into a
# cache folder unless it is there already; prints the package's folder.
#   tools/dosbox_x_install.sh
set -eu

# The same package the web site's DOS page takes: its version and hash are
# read from that page's lock, so that the two never drift apart.
lock=$(dirname "$0")/../web/package-lock.json
pinned() {
  node -e 'const p = require(process.argv[1]).packages["node_modules/emulators"];
           console.log(p[process.argv[2]]);' "$(realpath "$lock")" "$1"
}
version=$(pinned version)
integrity=$(pinned integrity)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/gridlet-emulators

"$(dirname "$0")/npm_pinned.sh" emulators "$version" "$integrity" "$cache"
echo "$cache/node_modules/emulators"
