#!/bin/sh
# SPDX-License-Identifier: MIT
# The browser tests (browser_test.mjs) on a built site: puppeteer-core as
# tests/web/package-lock.json pins it (it never downloads a browser), and
# the machine's chromium. The screenshots are left in OUT.
#   tests/web/run.sh SITE NATIVE_BUILD OUT
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$3
"$root/tools/npm_ci.sh" "$here" "$out/npm-test"
# The whole run is seconds; the limit only ends one that hangs.
exec timeout -k 10 300 node "$here/browser_test.mjs" "$1" "$2" "$out/npm-test" "$out"
