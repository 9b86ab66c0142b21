#!/bin/sh
# SPDX-License-Identifier: MIT
# How many jobs run at once, the one rule for the Makefile and the CI
# scripts:
#   tools/jobs.sh         a build's: JOBS where it is set, else one a CPU,
#                         at most 8 (the machines are shared, and the
#                         compilers' memory is the limit beyond)
#   tools/jobs.sh tests   the tests': TEST_JOBS where it is set, else one
#                         a CPU, at least 24, for the end-to-end tests
#                         mostly wait out the programs' pauses
set -eu
most_builds=8
least_tests=24
cpus=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
case ${1:-build} in
  build)
    if [ -n "${JOBS:-}" ]; then echo "$JOBS"; exit 0; fi
    [ "$cpus" -gt "$most_builds" ] && cpus=$most_builds
    ;;
  tests)
    if [ -n "${TEST_JOBS:-}" ]; then echo "$TEST_JOBS"; exit 0; fi
    [ "$cpus" -lt "$least_tests" ] && cpus=$least_tests
    ;;
  *)
    echo "usage: tools/jobs.sh [tests]" >&2
    exit 2
    ;;
esac
echo "$cpus"
