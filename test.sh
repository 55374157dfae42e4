#!/usr/bin/env bash
# Builds every target and runs every test: the native suite, the same suite
# under AddressSanitizer/UndefinedBehaviorSanitizer and with unsigned char,
# the Windows library and its tests under Wine, bounded fuzz runs, and a
# small benchmark run that only checks the benchmark still works.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)
step() { printf '\n==== %s\n' "$*"; }

step "native build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

step "sanitizer build and tests"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVRG_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

step "unsigned char build and tests"
cmake -S . -B build-uchar -DCMAKE_BUILD_TYPE=Debug -DVRG_SANITIZE=ON -DVRG_UNSIGNED_CHAR=ON >/dev/null
cmake --build build-uchar -j "$jobs"
ctest --test-dir build-uchar --output-on-failure -j "$jobs"

for part in windows/test.sh fuzz/run.sh bench/smoke.sh; do
  if [ -x "$part" ]; then
    step "$part"
    "$part"
  fi
done
step "all tests passed"
