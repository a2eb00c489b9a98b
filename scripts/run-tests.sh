#!/usr/bin/env bash
# The whole test suite: native unit tests and the Wine tests, each set with ctest -j.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
rc=0
echo "== native tests"
ctest --test-dir build/host -j "$jobs" --output-on-failure || rc=1
echo "== Windows tests under Wine"
scripts/with-wine ctest --test-dir build/win32 -j "$jobs" --output-on-failure || rc=1
exit $rc
