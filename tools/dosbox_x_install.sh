#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the second DOS emulator of the DOS checks, DOSBox-X compiled to
# WebAssembly, which runs in plain node: npm's `emulators` package, pinned
# to the version and integrity hash below (tools/npm_pinned.sh), into a
# cache folder unless it is there already; prints the package's folder.
#   tools/dosbox_x_install.sh
set -eu

version=8.4.2
integrity=sha512-oH6c89mcBF3TUABu31cVT0YSMHmTMMTQWgANNQ/+jNcJ0jHV68Ql5x1gZ+Csb7BUS+iCkY1pCVYbp09QDa+fMA==
cache=${XDG_CACHE_HOME:-$HOME/.cache}/gridlet-emulators

"$(dirname "$0")/npm_pinned.sh" emulators "$version" "$integrity" "$cache"
echo "$cache/node_modules/emulators"
