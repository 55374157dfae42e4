// peer_runs.h - the tools a user would pick instead of vrg, timed in the
// same run on the same jobs: DuckDB (its Node package, at every core and at
// one thread), miller and the sqlite3 shell.
//
// Every job is a whole process, timed from start to exit; a figure is the
// median of its runs, the programs taken in turn within each round.  The
// table is generated in enclosure mode; vrg reads it, and the peers read
// its CSV form, the bytes `vrg read --format csv` printed, so that all of
// them read the same text.  A peer that is not installed, or that fails a
// job, is reported as missing for it: never as a time.
//
// The peers are installed by bench/peers/install.sh, for the benchmark
// only; the build, the tests and bench/smoke.sh need none of them.
#pragma once

#include <functional>
#include <string>

namespace bench {

constexpr bool HAVE_PEER_RUNS =
#if defined(VRG_CLI_PATH)
    true;
#else
    false;
#endif

struct PeerOptions {
  double mb = 100;        // size of the generated table
  int runs = 5;           // rounds; each figure is the median
  std::string dir;        // where the table and the outputs go
  std::string duckdbDir;  // holds node_modules/@duckdb/node-api; empty: the build's default
  bool keep = false;      // leaves the files in dir
};

// Runs every job with every program and prints the table of times and the
// BENCH lines.  `fail` is called for a failure of vrg itself (the peers'
// failures are reported in the table).  Answers the number of failures.
int RunPeerJobs(const PeerOptions &options, const std::function<void(const std::string &)> &fail);

}  // namespace bench
