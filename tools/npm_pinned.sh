#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs one npm package, pinned to a version and to the integrity hash
# of its tarball, into FOLDER/node_modules, unless that version is there
# already: a package and lock file of our own, installed by
# tools/npm_ci.sh.
#   tools/npm_pinned.sh PACKAGE VERSION INTEGRITY FOLDER
set -eu
package=$1
version=$2
integrity=$3
folder=$4
installed=$folder/node_modules/$package/package.json

if [ -f "$installed" ] && grep -q "\"version\": *\"$version\"" "$installed"; then
  exit 0
fi
# The tarball's name is the package's own, less any scope.
tarball=${package##*/}-$version.tgz
mkdir -p "$folder"
cat >"$folder/package.json" <<JSON
{
  "name": "gridlet-pinned",
  "private": true,
  "dependencies": { "$package": "$version" }
}
JSON
cat >"$folder/package-lock.json" <<JSON
{
  "name": "gridlet-pinned",
  "lockfileVersion": 3,
  "requires": true,
  "packages": {
    "": { "name": "gridlet-pinned", "dependencies": { "$package": "$version" } },
    "node_modules/$package": {
      "version": "$version",
      "resolved": "https://registry.npmjs.org/$package/-/$tarball",
      "integrity": "$integrity"
    }
  }
}
JSON
"$(dirname "$0")/npm_ci.sh" "$folder" "$folder"
