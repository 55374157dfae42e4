// bench_main.cpp - the benchmark in one run: generates the tables, checks
// that they read and write back exactly, then measures every figure as the
// median of several rounds on the same files (kept in the page cache) and
// prints a table, one machine-readable line per figure, the memory growth
// of the full read and the RtAlloc calls per record.  The native build also
// runs the command-line tool (vrg read to CSV and JSON, vrg write from that
// CSV, a field list of 1,000,000 entries) as processes of their own, and
// then the same jobs with the tools a user would pick instead (peer_runs.h).
//
//   vrgbench [--mb N] [--runs N] [--dir DIR] [--keep] [--only ID,ID...]
//            [--peers-dir DIR]
//
// --only measures just the figures named (read_limit, reader, full_read,
// libcsv, writer, write_limit, blank_mode, long_lines, cli_csv, cli_json,
// cli_write, cli_fields, peers) and skips the
// read-back check, for profiling one path.  --peers-dir names the folder
// bench/peers/install.sh installed DuckDB's package into.
//
// The same program is built for 32-bit Windows, where it loads the real
// VIRGA.RDD through the host double's BRELOM.DLL (run it under Wine); there
// the limits are ReadFile and WriteFile and libcsv is not measured.
//
// Exit status: 0 when every table read and wrote back exactly and every
// driver call answered 0; 1 otherwise; 2 for a bad command line.  No speed
// is asserted: the targets are printed with the ratios measured.
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/utsname.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "baselines.h"
#include "cli_runs.h"
#include "driver_runs.h"
#include "host/runtime_control.h"
#include "measure.h"
#include "peer_runs.h"
#include "table_data.h"

namespace {

struct Options {
  double mb = 100;
  int runs = 5;
  std::string dir;
  bool keep = false;
  std::string only;  // comma-separated figure ids; empty for all
  std::string peersDir;
  bool Wants(const char *id) const {
    if (only.empty()) return true;
    const std::string list = "," + only + ",";
    return list.find("," + std::string(id) + ",") != std::string::npos;
  }
};

bool ParseOptions(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--mb" && hasValue) {
      o.mb = std::atof(argv[++i]);
    } else if (a == "--runs" && hasValue) {
      o.runs = std::atoi(argv[++i]);
    } else if (a == "--dir" && hasValue) {
      o.dir = argv[++i];
    } else if (a == "--only" && hasValue) {
      o.only = argv[++i];
    } else if (a == "--peers-dir" && hasValue) {
      o.peersDir = argv[++i];
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      return false;
    }
  }
  return o.mb > 0 && o.runs > 0;
}

std::string ReadWhole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// First differing byte of two files, or -1 when they are equal.
long long FirstDifference(const std::string &a, const std::string &b) {
  std::FILE *fa = std::fopen(a.c_str(), "rb");
  std::FILE *fb = std::fopen(b.c_str(), "rb");
  long long at = fa && fb ? -1 : 0;
  if (fa && fb) {
    static char ba[1 << 16], bb[1 << 16];
    long long off = 0;
    for (;;) {
      const std::size_t na = std::fread(ba, 1, sizeof ba, fa);
      const std::size_t nb = std::fread(bb, 1, sizeof bb, fb);
      const std::size_t n = na < nb ? na : nb;
      for (std::size_t i = 0; i < n; ++i)
        if (ba[i] != bb[i]) {
          at = off + static_cast<long long>(i);
          break;
        }
      if (at >= 0) break;
      if (na != nb) {
        at = off + static_cast<long long>(n);
        break;
      }
      if (na == 0) break;
      off += static_cast<long long>(na);
    }
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return at;
}

#if defined(_WIN32)
// The processor as Windows names it, the number of processors and the
// system: Wine tells its version when it is the system.
std::string Machine() {
  char cpu[256] = "";
  DWORD size = sizeof cpu;
  RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
               "ProcessorNameString", RRF_RT_REG_SZ, nullptr, cpu, &size);
  SYSTEM_INFO si{};
  GetNativeSystemInfo(&si);
  std::string system = "Windows";
  using WineVersion = const char *(*)();
  if (HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
    if (auto version = reinterpret_cast<WineVersion>(
            reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "wine_get_version"))))
      system = std::string("Wine ") + version();
  }
  return std::string(cpu) + ", " + std::to_string(si.dwNumberOfProcessors) + " CPUs, " + system +
         " (32-bit)";
}

unsigned long ProcessId() {
  return GetCurrentProcessId();
}
#else
std::string Machine() {
  std::string cpu;
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  utsname u{};
  uname(&u);
  return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, " + u.sysname + " " +
         u.release;
}

unsigned long ProcessId() {
  return static_cast<unsigned long>(getpid());
}
#endif

// The limits' names: the system calls they are made of.
#if defined(_WIN32)
constexpr char READ_LIMIT_TITLE[] = "(1) read limit: ReadFile+memchr";
constexpr char WRITE_LIMIT_TITLE[] = "(6) write limit: WriteFile";
#else
constexpr char READ_LIMIT_TITLE[] = "(1) read limit: read()+memchr";
constexpr char WRITE_LIMIT_TITLE[] = "(6) write limit: write()";
#endif

// The fields of the command line's field-list figure.
constexpr std::uint64_t CLI_FIELD_COUNT = 1000000;

// One figure: what was measured in every round.
struct Figure {
  Figure(const char *i, const char *t, std::uint64_t b, std::uint64_t r)
      : id(i), title(t), bytes(b), records(r) {}
  const char *id;
  const char *title;
  std::uint64_t bytes;
  std::uint64_t records;
  std::vector<double> seconds;
  double Median() const { return bench::Median(seconds); }
  double MBps() const { return Median() > 0 ? bytes / Median() / 1e6 : 0; }
  double RecordsPerSecond() const { return Median() > 0 ? records / Median() : 0; }
};

}  // namespace

int main(int argc, char **argv) {
  Options opt;
  if (!ParseOptions(argc, argv, opt)) {
    std::fprintf(stderr,
                 "usage: %s [--mb N] [--runs N] [--dir DIR] [--keep] [--only ID,...] "
                 "[--peers-dir DIR]\n",
                 argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const bool ownDir = opt.dir.empty();
  if (ownDir)
    opt.dir = (fs::temp_directory_path() / ("vrgbench-" + std::to_string(ProcessId()))).string();
  fs::create_directories(opt.dir);
  const std::string mainPath = (fs::path(opt.dir) / "main.vrg").string();
  const std::string blankPath = (fs::path(opt.dir) / "blank.vrg").string();
  const std::string longPath = (fs::path(opt.dir) / "long.vrg").string();
  const std::string outPath = (fs::path(opt.dir) / "written.vrg").string();
  const std::string limitPath = (fs::path(opt.dir) / "limit.out").string();

  brelom::SetRecording(false);
  int failures = 0;
  auto fail = [&](const std::string &what) {
    std::printf("FAILED: %s\n", what.c_str());
    ++failures;
  };

  const auto target = static_cast<std::uint64_t>(opt.mb * 1e6);
  std::time_t now = std::time(nullptr);
  char when[64];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::printf("virga benchmark, %s\nmachine: %s\n", when, Machine().c_str());

  const bench::TableFile mainFile = bench::WriteTableFile(mainPath, bench::Shape::ENCLOSED, target);
  const bench::TableFile blankFile = bench::WriteTableFile(blankPath, bench::Shape::BLANK, target);
  const bench::TableFile longFile = bench::WriteLongLineFile(longPath, target);
  std::printf(
      "tables: main %llu bytes, %llu records (%.1f bytes a line); blank mode %llu bytes; "
      "long lines %llu bytes, %llu records (%.0f bytes a line)\n",
      static_cast<unsigned long long>(mainFile.ulBytes),
      static_cast<unsigned long long>(mainFile.ulRecords),
      double(mainFile.ulBytes) / mainFile.ulRecords,
      static_cast<unsigned long long>(blankFile.ulBytes),
      static_cast<unsigned long long>(longFile.ulBytes),
      static_cast<unsigned long long>(longFile.ulRecords),
      double(longFile.ulBytes) / longFile.ulRecords);

  // Round trip: every value reads back, and the writer reproduces the file.
  if (opt.only.empty()) {
    std::string why = bench::VerifyRead(mainPath, bench::Shape::ENCLOSED, mainFile.ulRecords);
    if (!why.empty()) fail("enclosure-mode table: " + why);
    why = bench::VerifyRead(blankPath, bench::Shape::BLANK, blankFile.ulRecords);
    if (!why.empty()) fail("blank-mode table: " + why);
  }

  const std::string mainBytes = opt.Wants("write_limit") ? ReadWhole(mainPath) : std::string();
  Figure readLimit{"read_limit", READ_LIMIT_TITLE, mainFile.ulBytes, mainFile.ulRecords};
  Figure reader{"reader", "(2) reader: open, skip to end", mainFile.ulBytes, mainFile.ulRecords};
  Figure fullRead{"full_read", "(3) full read: every value", mainFile.ulBytes, mainFile.ulRecords};
  Figure csv{"libcsv", "(4) libcsv, counting callbacks", mainFile.ulBytes, mainFile.ulRecords};
  Figure writer{"writer", "(5) writer: append, put, close", mainFile.ulBytes, mainFile.ulRecords};
  Figure writeLimit{"write_limit", WRITE_LIMIT_TITLE, mainFile.ulBytes, mainFile.ulRecords};
  Figure blank{"blank_mode", "(7) reader, blank mode", blankFile.ulBytes, blankFile.ulRecords};
  Figure longLines{"long_lines", "(7) reader, long lines", longFile.ulBytes, longFile.ulRecords};
  // The command-line tool on the main table, each run a process of its own.
  Figure cliCsv{"cli_csv", "(8) vrg read --format csv", mainFile.ulBytes, mainFile.ulRecords};
  Figure cliJson{"cli_json", "(9) vrg read --format json", mainFile.ulBytes, mainFile.ulRecords};
  Figure cliWrite{"cli_write", "(10) vrg write from CSV", mainFile.ulBytes, mainFile.ulRecords};
  Figure cliFields{"cli_fields", "(11) vrg: 1,000,000-field list", 0, CLI_FIELD_COUNT};
  const std::string csvPath = (fs::path(opt.dir) / "main.csv").string();
  const std::string jsonPath = (fs::path(opt.dir) / "main.json").string();
  const std::string cliOutPath = (fs::path(opt.dir) / "cli_written.vrg").string();
  const std::string specPath = (fs::path(opt.dir) / "fields.spec").string();
  const std::string spec = bench::MAIN_FIELD_SPEC;
  std::uint64_t cliPeak = 0;  // the largest peak resident set of a vrg read or write
  auto cliRun = [&](Figure &fig, const std::vector<std::string> &args, const std::string &in,
                    const std::string &out) {
    const bench::CliRun r = bench::RunCli(args, in, out);
    fig.seconds.push_back(r.seconds);
    if (fig.bytes > 0) cliPeak = std::max(cliPeak, r.peakBytes);
    if (!r.error.empty()) fail(std::string(fig.id) + ": " + r.error);
  };
  if (bench::HAVE_CLI && opt.Wants(cliFields.id)) bench::WriteFieldList(specPath, CLI_FIELD_COUNT);

  std::uint64_t maxAllocs[3] = {0, 0, 0};             // reader, full read, writer
  const bool peakKnown = bench::ResetPeakResident();  // the peak can be started afresh
  std::uint64_t peakGrowth = 0;
  const std::uint64_t valuesBefore = brelom::LiveValues();
  // Reads the table through the reader and checks what it saw.
  auto skipRun = [&](Figure &fig, const std::string &path, const std::vector<host::Field> &fields,
                     bool blankMode, std::uint64_t *pAllocs) {
    const bench::DriverRun r = bench::SkipToEnd(path, fields, blankMode);
    fig.seconds.push_back(r.seconds);
    if (pAllocs) *pAllocs = std::max(*pAllocs, r.allocs);
    if (!r.error.empty()) fail(std::string(fig.id) + ": " + r.error);
    if (r.records != fig.records)
      fail(std::string(fig.id) + " saw " + std::to_string(r.records) + " records");
  };
  // Every round measures each figure once, so drifts of the machine fall
  // on all figures alike.
  for (int round = 0; round < opt.runs && failures == 0; ++round) {
    if (opt.Wants(readLimit.id)) {
      bench::Stopwatch sw;
      sw.Start();
      const std::uint64_t lines = bench::ReadLimit(mainPath);
      sw.Stop();
      readLimit.seconds.push_back(sw.Seconds());
      if (lines != mainFile.ulRecords)
        fail("read limit counted " + std::to_string(lines) + " lines");
    }
    if (opt.Wants(reader.id)) skipRun(reader, mainPath, bench::MainFields(), false, &maxAllocs[0]);
    if (opt.Wants(fullRead.id)) {
      const bench::DriverRun r = bench::FullRead(mainPath);
      fullRead.seconds.push_back(r.seconds);
      maxAllocs[1] = std::max(maxAllocs[1], r.allocs);
      peakGrowth = std::max(peakGrowth, r.peakGrowth);
      if (!r.error.empty()) fail("full read: " + r.error);
      if (r.records != mainFile.ulRecords)
        fail("full read saw " + std::to_string(r.records) + " records");
      if (brelom::LiveValues() != valuesBefore) fail("full read left host values unreleased");
    }
    if (bench::HAVE_CSV_PEER && opt.Wants(csv.id)) {
      bench::Stopwatch sw;
      sw.Start();
      const bench::CsvCounts counts = bench::CsvPeer(mainPath);
      sw.Stop();
      csv.seconds.push_back(sw.Seconds());
      // The end marker after the last line is one more (one-field) record to libcsv.
      if (counts.records < mainFile.ulRecords)
        fail("libcsv saw " + std::to_string(counts.records) + " records");
    }
    if (opt.Wants(writer.id)) {
      const bench::DriverRun r = bench::WriteTable(outPath, mainFile.ulRecords);
      writer.seconds.push_back(r.seconds);
      maxAllocs[2] = std::max(maxAllocs[2], r.allocs);
      if (!r.error.empty()) fail("writer: " + r.error);
      if (round == 0) {
        const long long at = FirstDifference(mainPath, outPath);
        if (at >= 0)
          fail("written table differs from the generated one at byte " + std::to_string(at));
      }
    }
    if (opt.Wants(writeLimit.id)) {
      bench::Stopwatch sw;
      sw.Start();
      const std::uint64_t wrote = bench::WriteLimit(limitPath, mainBytes);
      sw.Stop();
      writeLimit.seconds.push_back(sw.Seconds());
      if (wrote != mainBytes.size()) fail("write limit wrote " + std::to_string(wrote) + " bytes");
    }
    if (opt.Wants(blank.id)) skipRun(blank, blankPath, bench::MainFields(), true, nullptr);
    if (opt.Wants(longLines.id)) skipRun(longLines, longPath, bench::LongFields(), false, nullptr);
    if (bench::HAVE_CLI) {
      // The CSV that vrg write reads is the one vrg read printed.
      if (opt.Wants(cliCsv.id) || (round == 0 && opt.Wants(cliWrite.id))) {
        Figure &fig = opt.Wants(cliCsv.id) ? cliCsv : cliWrite;
        cliRun(fig, {"read", mainPath, "--fields", spec, "--format", "csv"}, "", csvPath);
        if (&fig == &cliWrite) fig.seconds.clear();
      }
      if (opt.Wants(cliJson.id))
        cliRun(cliJson, {"read", mainPath, "--fields", spec, "--format", "json"}, "", jsonPath);
      if (opt.Wants(cliWrite.id)) {
        cliRun(cliWrite, {"write", cliOutPath, "--fields", spec}, csvPath, cliOutPath + ".out");
        if (round == 0 && failures == 0) {
          const long long at = FirstDifference(mainPath, cliOutPath);
          if (at >= 0)
            fail("the table vrg wrote from vrg's CSV differs from the generated one at byte " +
                 std::to_string(at));
        }
      }
      if (opt.Wants(cliFields.id))
        cliRun(cliFields,
               {"read", mainPath, "--fields", "@" + specPath, "--format", "json", "--limit", "0"},
               "", cliOutPath + ".fields");
    }
  }

  if (failures == 0) {
    struct Row {
      const Figure *f;
      const Figure *limit;
    };
    const Row rows[] = {
        {&readLimit, &readLimit}, {&reader, &readLimit},    {&fullRead, &readLimit},
        {&csv, &readLimit},       {&writer, &writeLimit},   {&writeLimit, &writeLimit},
        {&blank, &readLimit},     {&longLines, &readLimit}, {&cliCsv, &readLimit},
        {&cliJson, &readLimit},   {&cliWrite, &writeLimit}};
    // a / b of two figures' MB/s; 0 when either was not measured.
    auto ratio = [](const Figure &a, const Figure &b) {
      return a.MBps() > 0 && b.MBps() > 0 ? a.MBps() / b.MBps() : 0.0;
    };
    std::printf("\nmedian of %d runs, MB = 10^6 bytes (0: not measured)\n", opt.runs);
    std::printf("%-34s %9s %12s %9s %9s %9s\n", "figure", "MB/s", "records/s", "vs limit",
                "vs libcsv", "vs (2)");
    for (const Row &row : rows) {
      if (row.f->seconds.empty()) continue;
      std::printf("%-34s %9.1f %12.0f %9.3f %9.2f %9.2f\n", row.f->title, row.f->MBps(),
                  row.f->RecordsPerSecond(), ratio(*row.f, *row.limit), ratio(*row.f, csv),
                  ratio(*row.f, reader));
    }
    for (const Row &row : rows) {
      if (row.f->seconds.empty()) continue;
      std::printf(
          "BENCH figure=%s bytes=%llu records=%llu median_s=%.6f mb_per_s=%.1f "
          "records_per_s=%.0f ratio_limit=%.4f ratio_libcsv=%.4f ratio_reader=%.4f\n",
          row.f->id, static_cast<unsigned long long>(row.f->bytes),
          static_cast<unsigned long long>(row.f->records), row.f->Median(), row.f->MBps(),
          row.f->RecordsPerSecond(), ratio(*row.f, *row.limit), ratio(*row.f, csv),
          ratio(*row.f, reader));
    }
    const double perRecord[3] = {double(maxAllocs[0]) / mainFile.ulRecords,
                                 double(maxAllocs[1]) / mainFile.ulRecords,
                                 double(maxAllocs[2]) / mainFile.ulRecords};
    if (peakKnown)
      std::printf("BENCH memory full_read_peak_growth_bytes=%llu\n",
                  static_cast<unsigned long long>(peakGrowth));
    if (!cliCsv.seconds.empty() || !cliJson.seconds.empty() || !cliWrite.seconds.empty())
      std::printf("BENCH memory vrg_peak_resident_bytes=%llu\n",
                  static_cast<unsigned long long>(cliPeak));
    if (!cliFields.seconds.empty())
      std::printf("BENCH figure=cli_fields fields=%llu median_s=%.6f\n",
                  static_cast<unsigned long long>(CLI_FIELD_COUNT), cliFields.Median());
    std::printf("BENCH allocs reader_per_record=%g full_read_per_record=%g writer_per_record=%g\n",
                perRecord[0], perRecord[1], perRecord[2]);

    struct Target {
      const char *name;
      double value, goal;
    };
#if defined(_WIN32)
    const Target targets[] = {
        {"reader / read limit >= 0.3", ratio(reader, readLimit), 0.3},
        {"full read / read limit >= 0.1", ratio(fullRead, readLimit), 0.1},
        {"writer / write limit >= 0.3", ratio(writer, writeLimit), 0.3},
        {"blank mode / reader per byte >= 1/1.5", ratio(blank, reader), 1 / 1.5},
        {"long lines / reader per byte >= 1/1.5", ratio(longLines, reader), 1 / 1.5},
    };
#else
    const Target targets[] = {
        {"reader / read limit >= 0.35 (aim 0.5)", ratio(reader, readLimit), 0.35},
        {"full read / libcsv >= 1", ratio(fullRead, csv), 1.0},
        {"writer / write limit >= 0.35 (aim 0.5)", ratio(writer, writeLimit), 0.35},
        {"blank mode / reader per byte >= 1/1.5", ratio(blank, reader), 1 / 1.5},
        {"long lines / reader per byte >= 1/1.5", ratio(longLines, reader), 1 / 1.5},
    };
#endif
    std::printf("\ntargets\n");
    for (const Target &t : targets)
      std::printf("  %-44s %7.3f  %s\n", t.name, t.value, t.value >= t.goal ? "met" : "NOT MET");
    if (bench::HAVE_CLI) {
      const Target cliTargets[] = {
          {"vrg read --format csv / full read >= 0.5", ratio(cliCsv, fullRead), 0.5},
          {"vrg read --format json / full read >= 0.4", ratio(cliJson, fullRead), 0.4},
          {"vrg write from CSV / writer >= 0.5", ratio(cliWrite, writer), 0.5},
      };
      for (const Target &t : cliTargets)
        std::printf("  %-44s %7.3f  %s\n", t.name, t.value, t.value >= t.goal ? "met" : "NOT MET");
      if (!cliFields.seconds.empty())
        std::printf("  %-44s %7.3f  %s\n", "1,000,000-field list, whole run (s) ~ 1",
                    cliFields.Median(), cliFields.Median() < 2 ? "met" : "NOT MET");
      if (cliPeak > 0)
        std::printf("  %-44s %7.1f  %s\n", "vrg peak resident set (MB), flat", cliPeak / 1e6,
                    cliPeak < 64000000 ? "met" : "NOT MET");
    }
    if (peakKnown)
      std::printf("  %-44s %7.3f  %s\n", "full read peak RSS growth < 1 MB (MB)", peakGrowth / 1e6,
                  peakGrowth < 1000000 ? "met" : "NOT MET");
    else
      std::printf("  %-44s %7s  %s\n", "full read peak RSS growth < 1 MB", "-",
                  "not measured (the system keeps one peak per process)");
    std::printf("  %-44s %7g  %s\n", "RtAlloc calls per record = 0",
                perRecord[0] + perRecord[1] + perRecord[2],
                maxAllocs[0] + maxAllocs[1] + maxAllocs[2] == 0 ? "met" : "NOT MET");
  }

  if (bench::HAVE_PEER_RUNS && failures == 0 && opt.Wants("peers")) {
    bench::PeerOptions po;
    po.mb = opt.mb;
    po.runs = opt.runs;
    po.dir = opt.dir;
    po.duckdbDir = opt.peersDir;
    po.keep = opt.keep;
    bench::RunPeerJobs(po, fail);
  }

  if (!opt.keep) {
    std::error_code ec;
    for (const std::string &p :
         {mainPath, blankPath, longPath, outPath, limitPath, csvPath, jsonPath, cliOutPath,
          cliOutPath + ".out", cliOutPath + ".fields", specPath})
      fs::remove(p, ec);
    if (ownDir) fs::remove(opt.dir, ec);
  }
  return failures == 0 ? 0 : 1;
}
