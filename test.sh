#!/usr/bin/env bash
# Builds every target and runs every test: the native suite, the same suite
# under AddressSanitizer/UndefinedBehaviorSanitizer, with unsigned char and
# without SIMD (the portable reader the 32-bit library runs without SSE2),
# the Windows library and its tests under Wine, bounded fuzz runs, and a
# small benchmark run that only checks the benchmark still works, and a
# check that every C++ file is as clang-format leaves it.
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

step "build without SIMD (the reader of processors without SSE2) and tests"
cmake -S . -B build-nosimd -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRG_NO_SIMD=ON >/dev/null
cmake --build build-nosimd -j "$jobs"
ctest --test-dir build-nosimd --output-on-failure -j "$jobs"

for part in windows/test.sh fuzz/run.sh bench/smoke.sh; do
  if [ -x "$part" ]; then
    step "$part"
    "$part"
  fi
done
if [ -x fuzz/run.sh ]; then
  step "fuzz/run.sh without SIMD"
  FUZZ_BUILD=build-fuzz-nosimd FUZZ_CMAKE_FLAGS=-DVRG_NO_SIMD=ON \
    FUZZ_SECONDS="${FUZZ_SECONDS:-30}" fuzz/run.sh
fi
step "format check (clang-format, the committed .clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
step "all tests passed"
