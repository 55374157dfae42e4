#!/usr/bin/env bash
# Cross-builds VIRGA.RDD, the host double's BRELOM.DLL and the test programs
# for 32-bit Windows in build-win, then runs the tests under Wine through
# CTest, together with the checks of VIRGA.RDD's export and import tables.
# Wine keeps its prefix in build-win/wineprefix; the build makes it.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build-win/wineprefix"
export WINEDLLOVERRIDES="mscoree,mshtml="

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win -j "$jobs"

# One Wine session for the whole run, started here with its background
# services, so that no test program waits for them (test discovery has a
# time limit) and none of them holds a test's output open; stopped on any
# exit.
wineserver --persistent
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT
wine wineboot >/dev/null 2>&1 </dev/null
# Under a full parallel load Wine's own loader now and then dies of a
# segmentation fault while a test program exits, after the test has passed
# (about one run in ten here).  A test that fails is therefore run once
# more; a real fault fails both times and fails the run.
# The first failure stays in the log above the rerun.
ctest --test-dir build-win --output-on-failure -j "$jobs" --repeat until-pass:2
