// cli_runs.h - the command-line tool `vrg` in the benchmark, run as a user
// runs it: a process of its own, its standard input and output redirected
// to files, timed from start to exit.
//
// The tool is found through VRG_CLI_PATH (the native build passes the vrg
// it built) or the environment variable VRG_CLI; the Windows build has no
// command-line tool and measures none of this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

#if defined(VRG_CLI_PATH)
constexpr bool HAVE_CLI = true;
#else
constexpr bool HAVE_CLI = false;
#endif

// The field list of the main table as the tool's --fields takes it.
constexpr char MAIN_FIELD_SPEC[] = "NAME:C:20,CITY:C:15,AMOUNT:N:12:2,DUE:D,PAID:L";

// What one run of the tool did.
struct CliRun {
  double seconds = 0;           // from the start of the process to its exit
  std::uint64_t peakBytes = 0;  // its peak resident set
  std::string error;            // empty when it exited with status 0
};

// The tool measured: VRG_CLI when set, else the one the build made.
std::string CliPath();

// Runs `vrg ARGS...` with standard input from `in` (empty: /dev/null) and
// standard output to `out`; standard error goes to `out` + ".err".
CliRun RunCli(const std::vector<std::string> &args, const std::string &in, const std::string &out);

// Runs COMMAND (its program found on PATH when it names no folder) the
// same way: a process of its own, timed from start to exit.
CliRun RunProcess(const std::vector<std::string> &command, const std::string &in,
                  const std::string &out);

// Writes a field list of `count` numeric fields, one per line, to `path`.
void WriteFieldList(const std::string &path, std::uint64_t count);

}  // namespace bench
