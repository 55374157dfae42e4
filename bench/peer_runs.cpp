// peer_runs.cpp - vrg and the tools a user would pick instead, on the same
// jobs (see peer_runs.h).
#include "peer_runs.h"

#if defined(VRG_CLI_PATH)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "cli_runs.h"
#include "measure.h"
#include "table_data.h"

namespace bench {
namespace {

// Times the same jobs in vrg, DuckDB, miller and sqlite3, a whole process per run, and prints a
// table of medians followed by BENCH lines. RunPeerJobs writes one table, has vrg print it as CSV
// for the peers, builds a command for each job and column, and runs them in rounds, gathering
// seconds or a reason for their absence in a grid of cells. The order of these columns is shared
// by the arrays have, notInstalled, cols and ids, so a new program needs an entry at the same
// place in each.
enum Column { VRG_1, VRG_N, DUCK_N, DUCK_1, MILLER, SQLITE, COLUMNS };

// One program's runs of one job.
struct Cell {
  bool applies = false;  // the program has this job
  // Once this is set, the remaining rounds pass the cell over.
  std::string missing;   // why there is no time: not installed, or how it failed
  std::vector<double> seconds;
};

// One run: the command, its standard input and output, and the file it
// makes itself (removed before every run, so each starts alike).
struct Command {
  std::vector<std::string> argv;
  std::string in, out, made;
};

// A file that cannot be opened reads as an empty text, so a search in it finds nothing.
std::string ReadWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether `name` is an executable file in a folder of PATH.
bool OnPath(const std::string &name) {
  const char *path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  // For "/bin:/usr/bin" the first pass tests the folder at 0 to 4, the second the one at 5 to 13;
  // at then becomes 14, past the size of 13, and the loop ends.
  for (std::size_t at = 0; at <= dirs.size();) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string file = dirs.substr(at, end - at) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Whether `vrg COMMAND --help` offers --jobs: the option is passed only
// where the tool has it.
bool HasJobs(const std::string &command, const std::string &dir) {
  const std::string out = dir + "/help.txt";
  const CliRun r = RunCli({command, "--help"}, "", out);
  const bool has = r.error.empty() && ReadWhole(out).find("--jobs") != std::string::npos;
  std::remove(out.c_str());
  return has;
}

std::string Quoted(const std::string &path) {
  return "'" + path + "'";  // the bench's own paths hold no quote
}

}  // namespace

// Answers the number of failures, each of them also told to fail as it happens. Only the CSV step
// and vrg's own runs count; a peer that is absent or breaks leaves a gap in the table instead.
int RunPeerJobs(const PeerOptions &o, const std::function<void(const std::string &)> &fail) {
  namespace fs = std::filesystem;
  int failures = 0;
  auto failed = [&](const std::string &what) {
    ++failures;
    fail(what);
  };
  const std::string table = (fs::path(o.dir) / "peers.vrg").string();
  const std::string csv = (fs::path(o.dir) / "peers.csv").string();
  const std::string outBase = (fs::path(o.dir) / "peers.out").string();
  const std::string spec = PEER_FIELD_SPEC;
  // Megabytes are decimal here: an mb of 50 asks for 50,000,000 bytes.
  const TableFile file = WritePeerTableFile(table, static_cast<std::uint64_t>(o.mb * 1e6));

  // The CSV form the peers read: the bytes vrg prints, made outside the
  // measured time.
  const CliRun made = RunCli({"read", table, "--fields", spec, "--format", "csv"}, "", csv);
  // Every peer reads this CSV, and so does vrg's from_csv job, so nothing can be compared without
  // it.
  if (!made.error.empty()) {
    failed("peers: the table's CSV form: " + made.error);
    return failures;
  }
  const std::uint64_t csvBytes = fs::file_size(csv);

  // hardware_concurrency may answer 0 when the number is unknown; at least one thread is then
  // assumed.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // The option wins over the environment variable, and that over the folder built in; an empty
  // value counts as unset in both.
  const std::string duckDir = !o.duckdbDir.empty() ? o.duckdbDir
                              : std::getenv("VRG_BENCH_PEERS") && *std::getenv("VRG_BENCH_PEERS")
                                  ? std::getenv("VRG_BENCH_PEERS")
                                  : VRG_BENCH_PEERS_DIR;
  // DuckDB is run through node, so both node and the installed package are needed.
  const bool haveDuck = OnPath("node") && fs::exists(fs::path(duckDir) / "node_modules" /
                                                     "@duckdb" / "node-api" / "package.json");
  const bool have[COLUMNS] = {true, true, haveDuck, haveDuck, OnPath("mlr"), OnPath("sqlite3")};
  const char *const notInstalled[COLUMNS] = {"",
                                             "",
                                             "not installed (bench/peers/install.sh)",
                                             "not installed (bench/peers/install.sh)",
                                             "not installed (Debian package miller)",
                                             "not installed (Debian package sqlite3)"};

  struct Job {
    const char *id;
    const char *title;
    const char *vrgCommand;
  };
  const Job jobs[] = {
      {"to_csv", "table -> CSV", "read"},
      {"to_json", "table -> JSON lines", "read"},
      {"from_csv", "CSV -> table", "write"},
      {"check", "every line checked", "check"},
      {"sniff", "layout inference", "sniff"},
      {"count", "record count", "info"},
      {"start", "start only (no data)", "--version"},
  };
  constexpr std::size_t JOBS = sizeof jobs / sizeof jobs[0];
  bool jobsOption[JOBS];
  bool anyJobs = false;
  for (std::size_t j = 0; j < JOBS; ++j) {
    // The answers are kept because each one costs a process; commandFor can then be called again
    // and again without starting any. The start job is never asked, since its --version is no
    // command with a help text.
    jobsOption[j] = std::string(jobs[j].id) != "start" && HasJobs(jobs[j].vrgCommand, o.dir);
    anyJobs |= jobsOption[j];
  }

  const std::string C = Quoted(csv);
  const std::string importCsv = ".import --csv " + csv + " t";
  // The command of program `col` for job `j`; an empty argv where it has
  // no such job.
  auto commandFor = [&](std::size_t j, int col) {
    Command c;
    const std::string id = jobs[j].id;
    const std::string out = outBase + "." + id;
    // All programs share one output file per job, each run overwriting the last, so an output has
    // to be looked at right after its run.
    c.out = out;
    if (col == VRG_1 || col == VRG_N) {
      // Without --jobs this column would repeat the VRG_1 command, so it is left empty.
      if (col == VRG_N && !jobsOption[j]) return c;
      std::vector<std::string> a{CliPath(), jobs[j].vrgCommand};
      if (id == "start") {
        if (col == VRG_N) a.clear();
        c.argv = a;
        return c;
      }
      // This job takes the CSV on standard input and names the table it makes; the others name the
      // existing table.
      if (id == "from_csv") {
        a.push_back(out + ".vrg");
        c.in = csv;
        c.made = out + ".vrg";
      } else {
        a.push_back(table);
      }
      // sniff has to work out the layout itself, so it is not told the fields.
      if (id != "sniff") a.insert(a.end(), {"--fields", spec});
      if (id == "to_csv") a.insert(a.end(), {"--format", "csv"});
      if (id == "to_json") a.insert(a.end(), {"--format", "json"});
      // On 8 cores the two columns differ only in "--jobs 1" and "--jobs 8".
      if (jobsOption[j]) a.insert(a.end(), {"--jobs", col == VRG_1 ? "1" : std::to_string(cores)});
      c.argv = a;
      return c;
    }
    if (col == DUCK_N || col == DUCK_1) {
      std::string sql;
      // Declared types make DuckDB convert the values to them, which is what the check job asks;
      // the other jobs leave the types to its inference.
      const std::string typed =
          "read_csv(" + C +
          ", header=true, columns={'NAME':'VARCHAR','CITY':'VARCHAR','AMOUNT':'DECIMAL(12,2)',"
          "'QTY':'INTEGER','DUE':'DATE','PAID':'BOOLEAN'})";
      if (id == "to_csv")
        sql = "COPY (SELECT * FROM read_csv(" + C + ")) TO " + Quoted(out + ".csv") + " (HEADER)";
      if (id == "to_json")
        sql = "COPY (SELECT * FROM read_csv(" + C + ")) TO " + Quoted(out + ".json") +
              " (FORMAT json)";
      if (id == "from_csv") {
        // The checkpoint moves the data from the write-ahead log into the database file, so that
        // work falls within the measured time.
        sql = "ATTACH " + Quoted(out + ".duckdb") +
              " AS o; CREATE TABLE o.t AS SELECT * FROM read_csv(" + C + "); CHECKPOINT o";
        c.made = out + ".duckdb";
      }
      if (id == "check")
        sql =
            "SELECT count(NAME), count(CITY), count(AMOUNT), count(QTY), count(DUE), count(PAID) "
            "FROM " +
            typed;
      if (id == "sniff") sql = "SELECT * FROM sniff_csv(" + C + ")";
      if (id == "count") sql = "SELECT count(*) FROM read_csv(" + C + ")";
      if (id == "start") sql = "SELECT 1";
      // The two DuckDB columns send the same SQL and differ only in the "1" or "0" before it.
      c.argv = {"node", VRG_BENCH_DUCKDB_JOB, duckDir, col == DUCK_1 ? "1" : "0", sql};
      return c;
    }
    if (col == MILLER) {
      if (id == "to_csv") c.argv = {"mlr", "--csv", "cat", csv};
      if (id == "to_json") c.argv = {"mlr", "--icsv", "--ojsonl", "cat", csv};
      // Miller has no table format of its own, so aligned text is its output for this job.
      if (id == "from_csv") c.argv = {"mlr", "--icsv", "--opprint", "cat", csv};
      if (id == "check")
        c.argv = {"mlr",    "--icsv", "--ojson",
                  "filter", "-x",     "is_numeric($AMOUNT) && is_int($QTY)",
                  "then",   "count",  csv};
      if (id == "count") c.argv = {"mlr", "--icsv", "--ojson", "count", csv};
      if (id == "start") c.argv = {"mlr", "--version"};
      return c;
    }
    // The sqlite3 shell imports the CSV into a table of text, then answers.
    const std::vector<std::string> mem{"sqlite3", "-batch", ":memory:"};
    if (id == "to_csv") {
      c.argv = mem;
      c.argv.insert(c.argv.end(), {"-cmd", importCsv, "-cmd", ".headers on", "-cmd", ".mode csv",
                                   "SELECT * FROM t"});
    }
    if (id == "to_json") {
      c.argv = mem;
      // The imported columns are text: the casts make numbers of them, and json() puts PAID in as
      // a JSON value instead of a quoted string.
      c.argv.insert(c.argv.end(),
                    {"-cmd", importCsv,
                     "SELECT json_object('NAME',NAME,'CITY',CITY,'AMOUNT',CAST(AMOUNT AS REAL),"
                     "'QTY',CAST(QTY AS INTEGER),'DUE',DUE,'PAID',json(PAID)) FROM t"});
    }
    if (id == "from_csv") {
      c.argv = {"sqlite3", "-batch", out + ".sqlite", importCsv};
      c.made = out + ".sqlite";
    }
    if (id == "check") {
      // Typed columns: a value that is no number stays text and is counted.
      c.argv = mem;
      // The table exists before the import, so the CSV's header would be taken as a record if
      // --skip 1 did not drop it.
      c.argv.insert(c.argv.end(),
                    {"-cmd",
                     "CREATE TABLE t(NAME TEXT, CITY TEXT, AMOUNT NUMERIC, QTY INTEGER, DUE TEXT, "
                     "PAID TEXT)",
                     "-cmd", ".import --csv --skip 1 " + csv + " t",
                     "SELECT count(*), sum(typeof(AMOUNT) NOT IN ('integer','real')) + "
                     "sum(typeof(QTY) <> 'integer') FROM t"});
    }
    if (id == "start") {
      c.argv = mem;
      c.argv.push_back("SELECT 1");
    }
    if (id == "count") {
      c.argv = mem;
      c.argv.insert(c.argv.end(), {"-cmd", importCsv, "SELECT count(*) FROM t"});
    }
    // No branch above matches sniff, so its argv is still empty here and sqlite3 counts as not
    // having the job.
    return c;
  };

  Cell cells[JOBS][COLUMNS];
  for (std::size_t j = 0; j < JOBS; ++j)
    for (int col = 0; col < COLUMNS; ++col) {
      // The two states print differently: a job the program lacks gets a dash, while one it has
      // but cannot run here gets "missing".
      cells[j][col].applies = !commandFor(j, col).argv.empty();
      if (cells[j][col].applies && !have[col]) cells[j][col].missing = notInstalled[col];
    }

  const std::string records = std::to_string(file.ulRecords);
  // Rounds are the outer loop, so the runs of one cell are spread over time and a passing load on
  // the machine does not hit them all. Failures are checked only between rounds: after vrg fails,
  // the rest of that round still runs.
  for (int round = 0; round < o.runs && failures == 0; ++round) {
    for (std::size_t j = 0; j < JOBS; ++j) {
      for (int col = 0; col < COLUMNS; ++col) {
        Cell &cell = cells[j][col];
        if (!cell.applies || !cell.missing.empty()) continue;
        const Command c = commandFor(j, col);
        // A leftover would change the job: DuckDB could not create a table that is already there,
        // and sqlite3 would add its rows to the old ones. The error code keeps a file that does
        // not exist, as in the first round, from throwing.
        if (!c.made.empty()) {
          std::error_code ec;
          fs::remove(c.made, ec);
          fs::remove(c.made + ".wal", ec);
        }
        const CliRun r = RunProcess(c.argv, c.in, c.out);
        std::string why = r.error;
        // A count must be the table's.
        if (why.empty() && std::string(jobs[j].id) == "count" &&
            ReadWhole(c.out).find(records) == std::string::npos)
          why = "its count is not " + records;
        if (why.empty()) {
          cell.seconds.push_back(r.seconds);
        } else if (col == VRG_1 || col == VRG_N) {
          failed(std::string("peers, ") + jobs[j].id + ": " + why);
        } else {
          // Times from earlier rounds are dropped too, so a peer that fails once shows no median
          // of fewer runs than the others.
          cell.missing = "failed: " + why;
          cell.seconds.clear();
        }
      }
    }
  }

  const std::string vrgN = "vrg -j" + std::to_string(cores);
  const std::string cols[COLUMNS] = {anyJobs ? "vrg -j1" : "vrg (no --jobs)",
                                     anyJobs ? vrgN : vrgN + " (no --jobs)",
                                     "DuckDB " + std::to_string(cores) + " threads",
                                     "DuckDB 1 thread",
                                     "miller",
                                     "sqlite3"};
  std::printf(
      "\npeers: whole processes, median of %d runs, seconds; table %llu bytes, %llu records "
      "(NAME C 20 quoted with commas, CITY C 15, AMOUNT N 12 2, QTY N 7, DUE D, PAID L)\n"
      "vrg reads the table; DuckDB, miller and sqlite3 read its CSV form (%llu bytes, as vrg read "
      "--format csv prints it); DuckDB runs in node, its start included\n",
      o.runs, static_cast<unsigned long long>(file.ulBytes),
      static_cast<unsigned long long>(file.ulRecords), static_cast<unsigned long long>(csvBytes));
  std::printf("| job |");
  for (const std::string &c : cols) std::printf(" %s |", c.c_str());
  std::printf(" %s / DuckDB %u (speed) |\n|---|", anyJobs ? vrgN.c_str() : "vrg", cores);
  // Runs one past the last column, for the speed ratio: six programs and the ratio make seven
  // right-aligned columns.
  for (int col = 0; col <= COLUMNS; ++col) std::printf("---:|");
  std::printf("\n");
  std::vector<std::string> notes;
  for (std::size_t j = 0; j < JOBS; ++j) {
    std::printf("| %s |", jobs[j].title);
    for (int col = 0; col < COLUMNS; ++col) {
      const Cell &cell = cells[j][col];
      if (!cell.applies)
        std::printf(" - |");
      else if (!cell.missing.empty())
        std::printf(" missing |");
      else
        std::printf(" %.3f%s |", Median(cell.seconds),
                    col == VRG_1 && anyJobs && !jobsOption[j] && std::string(jobs[j].id) != "start"
                        ? " (no -j)"
                        : "");
      // A program not installed is said once, below the table.
      if (cell.applies && !cell.missing.empty() && have[col])
        notes.push_back(cols[col] + ", " + jobs[j].title + ": " + cell.missing);
    }
    // vrg enters the ratio with all cores where the command has --jobs, else with its single run.
    // The ratio is DuckDB's time over vrg's: 3.0 s against 1.5 s prints 2.00, so above 1 vrg is
    // faster.
    const Cell &v = cells[j][jobsOption[j] ? VRG_N : VRG_1];
    const Cell &d = cells[j][DUCK_N];
    // Either side may have no times, for instance when DuckDB is not installed; there is then no
    // ratio to form.
    if (!v.seconds.empty() && !d.seconds.empty())
      std::printf(" %.2f |\n", Median(d.seconds) / Median(v.seconds));
    else
      std::printf(" - |\n");
  }
  std::printf("(-: the program has no such job; missing: not installed or failed, no time)\n");
  if (anyJobs)
    std::printf("(no -j: this command has no --jobs; its one run stands in the -j1 column)\n");
  // vrg counts as present, so the search starts at the peers; DUCK_1 is passed over because its
  // reason is the same as DUCK_N's.
  for (int col = DUCK_N; col < COLUMNS; ++col)
    if (!have[col] && col != DUCK_1)
      std::printf("  %s: %s\n", cols[col].c_str(), notInstalled[col]);
  for (const std::string &n : notes) std::printf("  %s\n", n.c_str());
  static const char *const ids[COLUMNS] = {"vrg_j1",   "vrg_jn", "duckdb_n",
                                           "duckdb_1", "miller", "sqlite3"};
  // The same medians again in a fixed form for programs to read, with six decimals instead of
  // three. Jobs a program lacks get no line at all.
  for (std::size_t j = 0; j < JOBS; ++j)
    for (int col = 0; col < COLUMNS; ++col) {
      const Cell &cell = cells[j][col];
      if (!cell.applies) continue;
      if (cell.missing.empty())
        std::printf("BENCH peer job=%s program=%s median_s=%.6f\n", jobs[j].id, ids[col],
                    Median(cell.seconds));
      else
        std::printf("BENCH peer job=%s program=%s missing\n", jobs[j].id, ids[col]);
    }

  // The prefix covers the table, the CSV and the outputs, such as peers.out.from_csv.duckdb; other
  // files in the folder stay.
  if (!o.keep) {
    std::error_code ec;
    for (const fs::directory_entry &e : fs::directory_iterator(o.dir, ec))
      if (e.path().filename().string().rfind("peers.", 0) == 0) fs::remove(e.path(), ec);
  }
  return failures;
}

}  // namespace bench

#else

namespace bench {

// With no tool to compare there is nothing to run, which counts as no failure, and fail is not
// called.
int RunPeerJobs(const PeerOptions &, const std::function<void(const std::string &)> &) {
  return 0;
}

}  // namespace bench

#endif
