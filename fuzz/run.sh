#!/usr/bin/env bash
# Bounded fuzz runs: builds every fuzz target with clang++ and libFuzzer
# (AddressSanitizer and UndefinedBehaviorSanitizer, the driver instrumented
# for coverage) in build-fuzz, then runs each for FUZZ_SECONDS (default 60)
# from its seed corpus.  Fails on the first crash, leak, timeout or broken
# check, naming the input libFuzzer saved; prints the executions and the
# coverage each target reached.  FUZZ_BUILD names another build folder and
# FUZZ_CMAKE_FLAGS adds CMake options (test.sh fuzzes the build without SIMD
# so).
#
# A crash input belongs in fuzz/corpus/<target>/ once the fault is fixed:
# from then on every CTest run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
read -r -a extra_flags <<<"${FUZZ_CMAKE_FLAGS:-}"
targets=(reader round_trip fastpath)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DVRG_SANITIZE=ON -DVRG_LIBFUZZER=ON \
      -DCMAKE_CXX_FLAGS= "${extra_flags[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

status=0
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"        # new inputs found in this run
  crashes="$build/fuzz-crashes/$t"  # what libFuzzer saves on a failure
  log="$build/fuzz-$t.log"
  mkdir -p "$work" "$crashes"
  echo "fuzzing $t for ${seconds}s"
  if "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$crashes/" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
    echo "  $t: ${execs:-?} executions, cov ${cov:-?}"
  else
    status=1
    echo "  $t FAILED; last lines of $log:"
    tail -n 40 "$log"
    ls "$crashes" | sed "s|^|  saved input: $crashes/|"
  fi
done
exit "$status"
