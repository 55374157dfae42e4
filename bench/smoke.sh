#!/usr/bin/env bash
# Runs the benchmark once on a small table to show it still works: the
# tables must read and write back exactly and every driver call must
# succeed.  Builds nothing (the native build in build/ must exist) and
# asserts no speed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${VRG_BENCH:-$root/build/bench/vrgbench}"
if [ ! -x "$bin" ]; then
  echo "smoke: $bin not built (run the native build first)" >&2
  exit 1
fi
"$bin" --mb 2 --runs 1
