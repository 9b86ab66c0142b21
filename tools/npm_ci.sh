#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the npm packages a folder's package-lock.json names into
# DEST/node_modules (DEST may be the folder itself) with `npm ci`, which
# takes exactly the versions the lock names and refuses a download whose
# integrity hash differs; no package's install scripts run. Nothing is
# done when DEST already holds that lock's packages.
#   tools/npm_ci.sh FOLDER DEST
set -eu
from=$1
dest=$2
stamp=$dest/node_modules/.installed-lock.json
if cmp -s "$from/package-lock.json" "$stamp"; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "npm_ci: npm is needed (Debian: apt-get install npm)" >&2
  exit 1
fi
mkdir -p "$dest"
if [ "$(cd "$from" && pwd)" != "$(cd "$dest" && pwd)" ]; then
  cp "$from/package.json" "$from/package-lock.json" "$dest/"
fi
# npm's report on standard error: standard output is the caller's.
(cd "$dest" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error >&2)
# Last: an install cut short is done again next time.
cp "$from/package-lock.json" "$stamp"
