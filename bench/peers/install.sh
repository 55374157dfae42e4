#!/usr/bin/env bash
# Installs the peers the benchmark compares vrg with, for the benchmark
# only: DuckDB's Node package (@duckdb/node-api, whose platform package
# carries the built library) into a cache folder of its own, and reports
# miller and the sqlite3 shell, which come from Debian's packages
# (scripts/install-deps.sh).  Nothing here is needed by the build, the
# tests or bench/smoke.sh: a peer that cannot be installed is reported as
# missing by the benchmark.
#
#   bench/peers/install.sh [DIR]     DIR: default build/bench-peers
#
# Prints the folder it installed into; exit status 0 when DuckDB loads.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="${1:-${VRG_BENCH_PEERS:-$root/build/bench-peers}}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "peers: node and npm are needed for DuckDB's package" >&2
  exit 1
fi
if [ ! -f "$dir/package.json" ]; then
  printf '{ "name": "vrg-bench-peers", "private": true }\n' >"$dir/package.json"
fi
if ! (cd "$dir" && node -e 'require("@duckdb/node-api")' 2>/dev/null); then
  (cd "$dir" && npm install --no-audit --no-fund --loglevel=error @duckdb/node-api) >&2
fi
(cd "$dir" && node -e '
  const d = require("@duckdb/node-api");
  d.DuckDBInstance.create(":memory:").then(async (db) => {
    const c = await db.connect();
    const r = await c.runAndReadAll("select version()");
    console.error("peers: DuckDB " + r.getRows()[0][0]);
  });') 
for tool in mlr sqlite3; do
  command -v "$tool" >/dev/null || echo "peers: $tool missing (scripts/install-deps.sh installs it)" >&2
done
echo "$dir"
