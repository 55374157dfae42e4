#!/usr/bin/env bash
# Fuzz runs: builds every fuzz target with clang++ and libFuzzer
# (AddressSanitizer and UndefinedBehaviorSanitizer, the driver instrumented
# for coverage), then runs all targets side by side, each for the same time
# from its seed corpus and what earlier runs of this build found.  Fails on
# the first crash, leak, timeout or broken check, naming the input libFuzzer
# saved; prints per target the executions, executions a second, coverage
# and peak memory.
#
#   fuzz/run.sh                  bounded runs (FUZZ_SECONDS, default 30)
#   fuzz/run.sh --minutes 10     a longer campaign
#
# Environment:
#   FUZZ_SECONDS       seconds per target when --minutes is not given
#   FUZZ_BUILD         build folder (default build-fuzz)
#   FUZZ_CMAKE_FLAGS   extra CMake options for that build (test.sh fuzzes
#                      the build without SIMD so)
#   FUZZ_TARGETS       the targets to run (default: all, listed below)
#
# A crash input belongs in fuzz/corpus/<target>/ once the fault is fixed:
# from then on every CTest run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) seconds=$(($2 * 60)); shift 2 ;;
    *) echo "usage: $0 [--minutes N]" >&2; exit 2 ;;
  esac
done
build=${FUZZ_BUILD:-build-fuzz}
read -r -a extra_flags <<<"${FUZZ_CMAKE_FLAGS:-}"
targets=(
  reader
  round_trip
  fastpath
  writer
  hostile_reader
  cli_input
)
if [ -n "${FUZZ_TARGETS:-}" ]; then read -r -a targets <<<"$FUZZ_TARGETS"; fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS= -DVRG_SANITIZE=ON -DVRG_LIBFUZZER=ON \
      "${extra_flags[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

echo "fuzzing ${targets[*]} for ${seconds}s each, side by side"
pids=()
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"        # inputs found by the runs of this build
  crashes="$build/fuzz-crashes/$t"  # what libFuzzer saves on a failure
  mkdir -p "$work" "$crashes"
  "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$work" "fuzz/corpus/$t" >"$build/fuzz-$t.log" 2>&1 &
  pids+=($!)
done

status=0
printf '%-16s %12s %10s %6s %8s\n' target executions 'exec/s' cov 'peak MB'
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$build/fuzz-$t.log"
  if wait "${pids[$i]}"; then
    stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
    printf '%-16s %12s %10s %6s %8s\n' "$t" "$(stat number_of_executed_units)" \
      "$(stat average_exec_per_sec)" "${cov:-?}" "$(stat peak_rss_mb)"
  else
    status=1
    echo "$t FAILED; last lines of $log:"
    tail -n 40 "$log"
    ls "$build/fuzz-crashes/$t" | sed "s|^|  saved input: $build/fuzz-crashes/$t/|"
  fi
done
exit "$status"
