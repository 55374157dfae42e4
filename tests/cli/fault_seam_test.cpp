// fault_seam_test.cpp - every system call the tool makes, failed, and
// every signal that ends it, sent mid-way: the user's files stay as they
// were and nothing is left behind.
//
// Each run is vrg-faults (the tool under a fault plan, vrg_faults_main.cpp)
// as a child process in a scratch folder: DIR, the folder of the tables and
// the working folder, and TMP, its TMPDIR.  A scenario (a command; its
// table from a file or a pipe; its output to standard output or to a file
// with -o) first runs cleanly, which gives how many calls of each kind it
// makes; then each call is failed at every index, once and from then on.
// After every failed run:
//   - the exit status is a failure, and standard error names the reason of
//     the injected error (its strerror text);
//   - DIR holds exactly the files it held before, byte for byte (the old
//     table, the old output of -o), and TMP holds nothing;
//   - no descriptor was left open (vrg-faults says so at exit).
// The inputs are small (a few thousand short records, so that the counts
// stay small) but the output of read takes several writes of its buffer.
//
// Signals (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ) are sent at
// moments found by polling, never by sleeping: once the temporary table of
// a write exists, once it holds records, once a copy of standard input
// exists, once the copy of a table to standard output fills its pipe.  The
// outcome is the same as for a failed call: the process ends by the
// signal, DIR as it was, TMP empty; SIGXFSZ, which the tool ignores, ends
// nothing, and the run ends as one over the same bytes without it.
//
// Two outcomes differ from "DIR as it was", each said by the tool: a
// failure after the new file took its place (the sync of its folder,
// write's count on standard output) says "FILE: written, but ...", and
// DIR then holds what a clean run leaves; and a removal failing from then
// on may leave the temporary file it failed on, named on standard error.
//
// A combination that fails for a reason in another part of the tool
// belongs in KNOWN_FAILING or KNOWN_FAILING_SIGNALS below, with its
// reason, or in a DISABLED_ case, until it is fixed; a known one that
// passes fails the test, so that it is enabled.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char *const SPEC = "CODE:C:8,ITEM:C:20,PRICE:N:10:2,QTY:N:6,ADDED:D,ACTIVE:L";
constexpr int LEAKED = 99;  // vrg-faults: a descriptor was left open

// Combinations ("scenario call index once|always") known to fail for a
// reason in a part of the tool other than its output, each with the
// reason; they are reported as skipped, not as failures.
const std::map<std::string, std::string> KNOWN_FAILING = {};

// Signal cases (by their test names) known to fail for the same kind of
// reason.
const std::map<std::string, std::string> KNOWN_FAILING_SIGNALS = {};

std::string ReadWhole(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWhole(const fs::path &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A CSV input of `records` records with a header row, for SPEC.
std::string CsvInput(int records) {
  std::string text = "CODE,ITEM,PRICE,QTY,ADDED,ACTIVE\n";
  char line[128];
  for (int i = 0; i < records; ++i) {
    std::snprintf(line, sizeof line, "C%05d,item number %d,%d.%02d,%d,2024-01-%02d,%s\n", i, i,
                  i / 4, i % 4 * 25, i % 97, i % 28 + 1, i % 2 ? "true" : "false");
    text += line;
  }
  return text;
}

// The files of a folder and their bytes.
using Snapshot = std::map<std::string, std::string>;

Snapshot SnapshotOf(const fs::path &dir) {
  Snapshot files;
  for (const auto &entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] =
        entry.is_regular_file() ? ReadWhole(entry.path()) : std::string("<not a file>");
  return files;
}

// What differs between two snapshots, in words ("" when nothing).
std::string Differences(const Snapshot &before, const Snapshot &after) {
  std::string words;
  for (const auto &[name, bytes] : before) {
    auto found = after.find(name);
    if (found == after.end()) {
      words += " " + name + " is gone;";
    } else if (found->second != bytes) {
      words += " " + name + " changed (" + std::to_string(bytes.size()) + " -> " +
               std::to_string(found->second.size()) + " bytes);";
    }
  }
  for (const auto &[name, bytes] : after)
    if (!before.count(name)) words += " " + name + " was left behind;";
  return words;
}

enum class Feed { NOTHING, FILE, PIPE };  // what standard input is
enum class Bytes { NONE, CSV, TABLE };    // and what it holds

struct Outcome {
  bool exited = false;
  int status = -1;  // the exit status, or the signal that ended it
  std::string out, err;
};

// A child running vrg-faults, its standard input a pipe or a file, its
// standard output a file or a pipe.
struct Child {
  pid_t pid = -1;
  int in = -1;   // the write end of its standard input, when a pipe
  int out = -1;  // the read end of its standard output, when a pipe
};

// The scratch folder of one test: DIR (the working folder), TMP (its
// TMPDIR) and the files of a run's standard streams beside them.
class Sandbox {
 public:
  Sandbox() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char &c : name)
      if (c == '/') c = '_';
    root_ = fs::temp_directory_path() / ("vrg_seam_" + std::to_string(getpid())) / name;
    fs::remove_all(root_);
    fs::create_directories(Dir());
    fs::create_directories(Tmp());
  }
  ~Sandbox() {
    std::error_code ignored;
    fs::remove_all(root_.parent_path(), ignored);
  }

  fs::path Dir() const { return root_ / "dir"; }
  fs::path Tmp() const { return root_ / "tmp"; }
  fs::path Root() const { return root_; }

  // DIR holds exactly `files`, TMP nothing.
  void Reset(const Snapshot &files) const {
    for (const fs::path &d : {Dir(), Tmp()}) {
      fs::remove_all(d);
      fs::create_directories(d);
    }
    for (const auto &[name, bytes] : files) WriteWhole(Dir() / name, bytes);
  }

  // Starts vrg-faults with `args` and `env`, its standard input as `feed`
  // says, its standard output a pipe (`pipeOut`), the file `outPath`
  // (/dev/full) or a file of the sandbox; the descriptor `closed` closed.
  Child Spawn(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
              Feed feed, const std::string &input, bool pipeOut, const std::string &outPath = "",
              int closed = -1) const {
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if (feed == Feed::PIPE && pipe2(inPipe, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2";
    if (pipeOut && pipe2(outPipe, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe2";
    if (feed == Feed::FILE) WriteWhole(root_ / "stdin", input);
    const std::string program = VRG_FAULTS_PATH;
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("VRG_FAULT", 0) != 0 && entry.rfind("TMPDIR=", 0) != 0)
        environment.push_back(entry);
    }
    environment.push_back("TMPDIR=" + Tmp().string());
    for (const auto &[key, value] : env) environment.push_back(key + "=" + value);
    std::vector<char *> argv{const_cast<char *>(program.c_str())}, envp;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : environment) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    const std::string dir = Dir().string(),
                      outFile = outPath.empty() ? (root_ / "stdout").string() : outPath,
                      errFile = (root_ / "stderr").string(),
                      inFile = feed == Feed::FILE ? (root_ / "stdin").string() : "/dev/null";

    const pid_t pid = fork();
    if (pid == 0) {
      // The child: only calls that are safe after fork, then exec.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
      const struct rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT leaves no core file in DIR
      const int in = feed == Feed::PIPE ? inPipe[0] : open(inFile.c_str(), O_RDONLY);
      const int out =
          pipeOut ? outPipe[1] : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
          chdir(dir.c_str()) != 0)
        _exit(127);
      for (int fd : {in, out, err})
        if (fd > 2) close(fd);
      if (closed >= 0) close(closed);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    Child child;
    child.pid = pid;
    if (feed == Feed::PIPE) {
      close(inPipe[0]);
      child.in = inPipe[1];
    }
    if (pipeOut) {
      close(outPipe[1]);
      child.out = outPipe[0];
    }
    return child;
  }

  // Writes `bytes` to the child's standard input (as much as it takes: it
  // may end before it has read them all).
  static void Give(Child &child, const std::string &bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(child.in, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  Outcome Wait(Child &child) const {
    if (child.in >= 0) close(child.in);
    std::string piped;
    if (child.out >= 0) {
      char buffer[65536];
      for (;;) {
        const ssize_t n = read(child.out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        piped.append(buffer, static_cast<std::size_t>(n));
      }
      close(child.out);
    }
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome o;
    o.exited = WIFEXITED(status);
    o.status = o.exited ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    o.out = child.out >= 0 ? piped : ReadWhole(root_ / "stdout");
    fs::remove(root_ / "stdout");
    o.err = ReadWhole(root_ / "stderr");
    return o;
  }

  Outcome Run(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
              Feed feed, const std::string &input, const std::string &outPath = "",
              int closed = -1) const {
    Child child = Spawn(args, env, feed, input, false, outPath, closed);
    if (feed == Feed::PIPE) Give(child, input);
    return Wait(child);
  }

 private:
  fs::path root_;
};

// The table and the old output every scenario starts from.
struct Files {
  std::string csv = CsvInput(3000);
  std::string table;  // old.vrg, written by the tool from `csv`
  Snapshot start;     // DIR before each run: old.vrg, out.csv

  explicit Files(const Sandbox &box) {
    const Outcome o = box.Run({"write", "old.vrg", "--fields", SPEC}, {}, Feed::FILE, csv);
    EXPECT_TRUE(o.exited && o.status == 0) << o.err;
    table = ReadWhole(box.Dir() / "old.vrg");
    start = {{"old.vrg", table}, {"out.csv", "an older output, kept whole\n"}};
  }
};

struct Scenario {
  const char *name;
  std::vector<std::string> args;
  Feed feed;
  Bytes bytes;
  std::map<std::string, std::string> env = {};  // beside the fault plan
};

// Pieces of about 20 KB: the tables and inputs above are worked in a few
// pieces by two workers, and the parent's own calls (the cutting, the
// pipes, the joined output) fail in turn.
const std::map<std::string, std::string> IN_PIECES = {{"VRG_CHUNK_BYTES", "20000"}};

std::ostream &operator<<(std::ostream &out, const Scenario &s) {
  return out << s.name;
}

const Scenario SCENARIOS[] = {
    {"read_file_to_stdout",
     {"read", "old.vrg", "--fields", SPEC, "--format", "csv"},
     Feed::NOTHING,
     Bytes::NONE},
    {"read_file_table_form", {"read", "old.vrg", "--fields", SPEC}, Feed::NOTHING, Bytes::NONE},
    {"read_file_to_o",
     {"read", "old.vrg", "--fields", SPEC, "-o", "out.csv"},
     Feed::NOTHING,
     Bytes::NONE},
    {"read_pipe_to_stdout",
     {"read", "-", "--fields", SPEC, "--format", "json"},
     Feed::PIPE,
     Bytes::TABLE},
    {"read_stdin_file_to_o",
     {"read", "-", "--fields", SPEC, "-o", "out.csv"},
     Feed::FILE,
     Bytes::TABLE},
    {"read_pipe_to_o", {"read", "-", "--fields", SPEC, "-o", "out.csv"}, Feed::PIPE, Bytes::TABLE},
    {"read_count", {"read", "old.vrg", "--fields", SPEC, "--count"}, Feed::NOTHING, Bytes::NONE},
    {"write_pipe_over_old", {"write", "old.vrg", "--fields", SPEC}, Feed::PIPE, Bytes::CSV},
    {"write_file_to_new", {"write", "new.vrg", "--fields", SPEC}, Feed::FILE, Bytes::CSV},
    {"write_pipe_to_stdout", {"write", "-", "--fields", SPEC}, Feed::PIPE, Bytes::CSV},
    {"info_file", {"info", "old.vrg", "--fields", SPEC}, Feed::NOTHING, Bytes::NONE},
    {"info_pipe", {"info", "-", "--fields", SPEC}, Feed::PIPE, Bytes::TABLE},
    {"check_file", {"check", "old.vrg", "--fields", SPEC}, Feed::NOTHING, Bytes::NONE},
    {"check_pipe", {"check", "-", "--fields", SPEC, "--format", "json"}, Feed::PIPE, Bytes::TABLE},
    {"sniff_file", {"sniff", "old.vrg"}, Feed::NOTHING, Bytes::NONE},
    {"sniff_pipe", {"sniff", "-"}, Feed::PIPE, Bytes::TABLE},
    {"read_in_pieces",
     {"read", "old.vrg", "--fields", SPEC, "--format", "csv", "-j", "2"},
     Feed::NOTHING,
     Bytes::NONE,
     IN_PIECES},
    {"read_in_pieces_to_o",
     {"read", "old.vrg", "--fields", SPEC, "-o", "out.csv", "-j", "2"},
     Feed::NOTHING,
     Bytes::NONE,
     IN_PIECES},
    {"info_in_pieces",
     {"info", "old.vrg", "--fields", SPEC, "-j", "2"},
     Feed::NOTHING,
     Bytes::NONE,
     IN_PIECES},
    {"write_in_pieces_over_old",
     {"write", "old.vrg", "--fields", SPEC, "-j", "2"},
     Feed::FILE,
     Bytes::CSV,
     IN_PIECES},
    {"help", {"--help"}, Feed::NOTHING, Bytes::NONE},
    {"command_help", {"read", "--help"}, Feed::NOTHING, Bytes::NONE},
    {"version", {"--version"}, Feed::NOTHING, Bytes::NONE},
};

// The calls of each kind a run made, from VRG_FAULT_COUNTS.
std::vector<std::pair<std::string, int>> CountsOf(const fs::path &file) {
  std::vector<std::pair<std::string, int>> counts;
  std::istringstream lines(ReadWhole(file));
  std::string name;
  int n = 0;
  while (lines >> name >> n) counts.emplace_back(name, n);
  return counts;
}

// The error injected into a call of kind `call`: a full disk for the
// writes, a failing device for the rest.
int InjectedError(const std::string &call) {
  return call == "write" || call == "fwrite" ? ENOSPC : EIO;
}

class FaultSeam : public ::testing::TestWithParam<Scenario> {
 protected:
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }  // a child ends early
};

TEST_P(FaultSeam, EveryCallFailingAtEveryIndexIsReportedAndLeavesTheFilesAsTheyWere) {
  const Scenario &s = GetParam();
  const Sandbox box;
  const Files files(box);
  const std::string input = s.bytes == Bytes::CSV     ? files.csv
                            : s.bytes == Bytes::TABLE ? files.table
                                                      : "";
  const std::string counts = (box.Root() / "counts").string();

  box.Reset(files.start);
  std::map<std::string, std::string> env = s.env;
  env["VRG_FAULT_COUNTS"] = counts;
  const Outcome clean = box.Run(s.args, env, s.feed, input);
  ASSERT_TRUE(clean.exited && clean.status == 0) << "the clean run: " << clean.err;
  ASSERT_EQ(fs::directory_iterator(box.Tmp()), fs::directory_iterator()) << "left in TMPDIR";
  const Snapshot done = SnapshotOf(box.Dir());  // the files a clean run leaves
  const auto calls = CountsOf(counts);
  ASSERT_FALSE(calls.empty());

  int runs = 0, known = 0;
  for (const auto &[call, n] : calls) {
    for (int index = 1; index <= n; ++index) {
      for (const bool always : {false, true}) {
        const std::string combination = std::string(s.name) + " " + call + " " +
                                        std::to_string(index) + (always ? " always" : " once");
        const int error = InjectedError(call);
        std::string plan = call + ":" + std::to_string(index) + (always ? ":always" : "");
        plan += ":" + std::to_string(error);
        box.Reset(files.start);
        env = s.env;
        env["VRG_FAULT"] = plan;
        const Outcome o = box.Run(s.args, env, s.feed, input);
        ++runs;

        std::string wrong;
        if (o.exited && o.status == LEAKED) wrong += " a descriptor was left open;";
        if (!o.exited) {
          wrong += " ended by signal " + std::to_string(o.status) + ";";
        } else if (o.status == 0) {
          wrong += " exit status 0;";
        }
        if (o.err.find(std::strerror(error)) == std::string::npos)
          wrong += std::string(" no \"") + std::strerror(error) + "\" on standard error;";
        // A failure after the new file took its place (the sync of its
        // folder, write's count) says so: the files are then those of the
        // clean run, the new one complete.
        const bool written = o.err.find(": written, but ") != std::string::npos;
        const Snapshot &expected = written ? done : files.start;
        Snapshot dir = SnapshotOf(box.Dir()), tmp = SnapshotOf(box.Tmp());
        // A removal failing from then on cannot be mended: the temporary
        // file it failed on may stay, when the error names it.
        if (call == "unlink" && always) {
          for (Snapshot *folder : {&dir, &tmp})
            for (auto f = folder->begin(); f != folder->end();)
              f = !expected.count(f->first) && o.err.find(f->first) != std::string::npos
                      ? folder->erase(f)
                      : std::next(f);
        }
        wrong += Differences(expected, dir);
        if (!tmp.empty()) wrong += " left in TMPDIR: " + tmp.begin()->first + ";";

        if (KNOWN_FAILING.count(combination)) {
          ++known;
          if (wrong.empty()) ADD_FAILURE() << combination << ": passes now; enable it";
          continue;
        }
        EXPECT_EQ(wrong, "") << combination << " (VRG_FAULT=" << plan << "):\n" << o.err;
      }
    }
  }
  RecordProperty("runs", runs);
  if (known > 0) std::printf("%d known failing combinations of %s skipped\n", known, s.name);
}

std::string ScenarioName(const ::testing::TestParamInfo<Scenario> &param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultSeam, ::testing::ValuesIn(SCENARIOS), ScenarioName);

std::string Fixed(const Outcome &o) {
  return (o.exited ? "exit status " : "signal ") + std::to_string(o.status) + ": " + o.err;
}

// Every command's output to a full device: a failure naming standard
// output and the reason, with the files as they were.  write says its
// count once the table is in place: the table is then the new one (here
// the same bytes as the old), and the message says it was written.
TEST(StandardStreams, OutputToAFullDeviceIsAFailureNamingTheReason) {
  std::signal(SIGPIPE, SIG_IGN);
  const Sandbox box;
  const Files files(box);
  const struct {
    std::vector<std::string> args;
    Feed feed;
    std::string said = "vrg: standard output: cannot write";
  } RUNS[] = {
      {{"read", "old.vrg", "--fields", SPEC}, Feed::NOTHING},
      {{"read", "old.vrg", "--fields", SPEC, "--format", "json", "--limit", "1"}, Feed::NOTHING},
      {{"read", "old.vrg", "--fields", SPEC, "--count"}, Feed::NOTHING},
      {{"info", "old.vrg", "--fields", SPEC}, Feed::NOTHING},
      {{"check", "old.vrg", "--fields", SPEC}, Feed::NOTHING},
      {{"sniff", "old.vrg"}, Feed::NOTHING},
      {{"write", "old.vrg", "--fields", SPEC},
       Feed::FILE,
       "vrg: old.vrg: written, but cannot write its count to standard output"},
      {{"write", "-", "--fields", SPEC}, Feed::FILE},
      {{"--help"}, Feed::NOTHING},
      {{"read", "--help"}, Feed::NOTHING},
      {{"--version"}, Feed::NOTHING},
  };
  for (const auto &run : RUNS) {
    box.Reset(files.start);
    const Outcome o = box.Run(run.args, {}, run.feed, files.csv, "/dev/full");
    const std::string shown = run.args[0] + (run.args.size() > 1 ? " " + run.args[1] : "");
    EXPECT_TRUE(o.exited && o.status == 1) << shown << ": " << Fixed(o);
    EXPECT_NE(o.err.find(run.said), std::string::npos) << shown << ": " << o.err;
    EXPECT_NE(o.err.find(std::strerror(ENOSPC)), std::string::npos) << shown << ": " << o.err;
    EXPECT_EQ(Differences(files.start, SnapshotOf(box.Dir())), "") << shown;
    EXPECT_EQ(SnapshotOf(box.Tmp()), Snapshot{}) << shown;
  }
}

// A closed descriptor 0, 1 or 2 stays as good as closed: no file the tool
// opens takes its place, so reading or writing it fails (EBADF) rather
// than reading or writing that file.
TEST(StandardStreams, AClosedStandardDescriptorFailsAsClosed) {
  std::signal(SIGPIPE, SIG_IGN);
  const Sandbox box;
  const Files files(box);
  const struct {
    int closed;
    std::vector<std::string> args;
    Feed feed;
  } RUNS[] = {
      {1, {"read", "old.vrg", "--fields", SPEC}, Feed::NOTHING},
      {1, {"read", "old.vrg", "--fields", SPEC, "--count"}, Feed::NOTHING},
      {1, {"info", "old.vrg", "--fields", SPEC}, Feed::NOTHING},
      {1, {"write", "old.vrg", "--fields", SPEC}, Feed::FILE},  // the table would be fd 1
      {1, {"write", "-", "--fields", SPEC}, Feed::FILE},
      {1, {"--version"}, Feed::NOTHING},
      {0, {"read", "-", "--fields", SPEC}, Feed::NOTHING},
      {0, {"sniff", "-"}, Feed::NOTHING},
  };
  for (const auto &run : RUNS) {
    box.Reset(files.start);
    const Outcome o = box.Run(run.args, {}, run.feed, files.csv, "", run.closed);
    const std::string shown = std::to_string(run.closed) + " closed, " + run.args[0];
    EXPECT_TRUE(o.exited && o.status == 1) << shown << ": " << Fixed(o);
    EXPECT_NE(o.err.find(std::strerror(EBADF)), std::string::npos) << shown << ": " << o.err;
    EXPECT_EQ(Differences(files.start, SnapshotOf(box.Dir())), "") << shown;
    // (What a failed copy of standard input leaves in TMPDIR: below.)
    if (run.closed != 0) {
      EXPECT_EQ(SnapshotOf(box.Tmp()), Snapshot{}) << shown;
    }
  }

  // Standard error closed: the work is done all the same.
  const std::vector<std::string> read = {"read", "old.vrg", "--fields", SPEC, "-o", "out.csv"};
  box.Reset(files.start);
  ASSERT_EQ(box.Run(read, {}, Feed::NOTHING, "").status, 0);
  const std::string records = ReadWhole(box.Dir() / "out.csv");
  box.Reset(files.start);
  const Outcome o = box.Run(read, {}, Feed::NOTHING, "", "", 2);
  EXPECT_TRUE(o.exited && o.status == 0) << Fixed(o);
  EXPECT_EQ(ReadWhole(box.Dir() / "out.csv"), records);
  EXPECT_EQ(SnapshotOf(box.Dir()).size(), files.start.size());
}

// The driver's failure once the file of -o is open: the file goes, and
// its descriptor with it.
TEST(StandardStreams, AFailureAfterTheOutputFileIsOpenLeavesNothing) {
  const Sandbox box;
  const Files files(box);
  box.Reset(files.start);
  const Outcome o =
      box.Run({"read", "missing.vrg", "--fields", SPEC, "-o", "out.csv"}, {}, Feed::NOTHING, "");
  EXPECT_TRUE(o.exited && o.status == 1) << Fixed(o);
  EXPECT_NE(o.err.find(std::strerror(ENOENT)), std::string::npos) << o.err;
  EXPECT_EQ(Differences(files.start, SnapshotOf(box.Dir())), "");
}

// Standard input closed: each command that reads it fails naming the
// reason, and leaves nothing in TMPDIR.
TEST(StandardStreams, AClosedStandardInputIsAFailedReadLeavingNothing) {
  const Sandbox box;
  const Files files(box);
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"write", "old.vrg", "--fields", SPEC},
        std::vector<std::string>{"read", "-", "--fields", SPEC},
        std::vector<std::string>{"sniff", "-"}}) {
    box.Reset(files.start);
    const Outcome o = box.Run(args, {}, Feed::NOTHING, "", "", 0);
    EXPECT_TRUE(o.exited && o.status == 1) << args[0] << ": " << Fixed(o);
    EXPECT_NE(o.err.find(std::strerror(EBADF)), std::string::npos) << args[0] << ": " << o.err;
    EXPECT_EQ(Differences(files.start, SnapshotOf(box.Dir())), "") << args[0];
    EXPECT_EQ(SnapshotOf(box.Tmp()), Snapshot{}) << args[0];
  }
}

// Polls `ready` until it holds; false after ten seconds.
template <typename Ready>
bool PollUntil(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    poll(nullptr, 0, 1);
  }
  return true;
}

// A file in `dir` beside those of `known` (its size, -1 when none).
long NewFileSize(const fs::path &dir, const Snapshot &known) {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(dir, ec)) {
    if (known.count(entry.path().filename().string())) continue;
    const auto size = fs::file_size(entry.path(), ec);
    return ec ? 0 : static_cast<long>(size);
  }
  return -1;
}

// The moments a signal is sent at.
enum class Moment {
  TABLE_CREATED,  // write: the temporary table exists
  TABLE_FILLING,  // write: it holds records, the input is still open
  INPUT_COPYING,  // read -: the copy of standard input exists in TMPDIR
  COPYING_OUT,    // write -: the table's copy to standard output fills its pipe
};

struct SignalCase {
  int signal;
  Moment moment;
};

std::string CaseName(const ::testing::TestParamInfo<SignalCase> &param) {
  static const std::map<int, std::string> NAMES = {{SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},
                                                   {SIGQUIT, "SIGQUIT"}, {SIGTERM, "SIGTERM"},
                                                   {SIGPIPE, "SIGPIPE"}, {SIGXFSZ, "SIGXFSZ"}};
  static const char *const MOMENTS[] = {"table_created", "table_filling", "input_copying",
                                        "copying_out"};
  return NAMES.at(param.param.signal) + "_" + MOMENTS[static_cast<int>(param.param.moment)];
}

class SignalSeam : public ::testing::TestWithParam<SignalCase> {
 protected:
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
};

TEST_P(SignalSeam, EndsTheRunWithTheFilesAsTheyWere) {
  const SignalCase c = GetParam();
  const std::string name = CaseName({c, 0});
  const Sandbox box;
  const Files files(box);
  box.Reset(files.start);
  const std::string half = files.csv.substr(0, files.csv.size() / 2);

  Child child;
  bool reached = false;
  std::vector<std::string> args;  // the run's
  std::string given;              // and the bytes of its standard input
  switch (c.moment) {
    case Moment::TABLE_CREATED:
    case Moment::TABLE_FILLING:
      args = {"write", "old.vrg", "--fields", SPEC};
      given = c.moment == Moment::TABLE_CREATED ? files.csv.substr(0, 200) : half;
      child = box.Spawn(args, {}, Feed::PIPE, "", false);
      Sandbox::Give(child, given);
      reached = PollUntil([&] {
        return NewFileSize(box.Dir(), files.start) >= (c.moment == Moment::TABLE_FILLING ? 1 : 0);
      });
      break;
    case Moment::INPUT_COPYING:
      args = {"read", "-", "--fields", SPEC, "-o", "out.csv"};
      given = files.table.substr(0, files.table.size() / 2);
      child = box.Spawn(args, {}, Feed::PIPE, "", false);
      Sandbox::Give(child, given);
      reached = PollUntil([&] { return NewFileSize(box.Tmp(), {}) >= 0; });
      break;
    case Moment::COPYING_OUT: {
      args = {"write", "-", "--fields", SPEC};
      given = files.csv;
      child = box.Spawn(args, {}, Feed::PIPE, "", true);
      Sandbox::Give(child, given);
      close(child.in);
      child.in = -1;
      const int capacity = fcntl(child.out, F_GETPIPE_SZ);
      reached = PollUntil([&] {
        int queued = 0;
        return ioctl(child.out, FIONREAD, &queued) == 0 && queued >= capacity;
      });
      break;
    }
  }
  kill(child.pid, c.signal);
  const Outcome o = box.Wait(child);
  ASSERT_TRUE(reached) << "the moment never came: " << o.err;
  const Snapshot dir = SnapshotOf(box.Dir()), tmp = SnapshotOf(box.Tmp());
  std::string wrong;
  Snapshot expected = files.start;
  if (c.signal == SIGXFSZ) {
    // The tool ignores SIGXFSZ (a file size limit is then a failed
    // write): the run goes on to the end of the bytes it was given, and
    // ends as a run over those bytes alone ends, leaving its files.
    box.Reset(files.start);
    const Outcome alone = box.Run(args, {}, Feed::PIPE, given);
    if (o.exited != alone.exited || o.status != alone.status)
      wrong +=
          " status " + std::to_string(o.status) + ", alone " + std::to_string(alone.status) + ";";
    expected = SnapshotOf(box.Dir());
  } else if (o.exited || o.status != c.signal) {
    wrong += (o.exited ? " exit status " : " signal ") + std::to_string(o.status) + ";";
  }
  wrong += Differences(expected, dir);
  if (!tmp.empty()) wrong += " left in TMPDIR: " + tmp.begin()->first + ";";
  if (KNOWN_FAILING_SIGNALS.count(name)) {
    if (wrong.empty()) ADD_FAILURE() << name << ": passes now; enable it";
    GTEST_SKIP() << KNOWN_FAILING_SIGNALS.at(name) << " (" << wrong << " )";
  }
  EXPECT_EQ(wrong, "") << o.err;
}

std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ})
    for (Moment m :
         {Moment::TABLE_CREATED, Moment::TABLE_FILLING, Moment::INPUT_COPYING, Moment::COPYING_OUT})
      cases.push_back({s, m});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Moments, SignalSeam, ::testing::ValuesIn(SignalCases()), CaseName);

}  // namespace
