// real_fs_failure_test.cpp - writes that the file system itself cuts short
// are reported and leave a file that never looks complete.
//
// Two real failures of the operating system, no fault injected: a file
// size limit (setrlimit RLIMIT_FSIZE, with SIGXFSZ ignored so the write
// answers short instead of ending the process) and /dev/full, which takes
// no byte at all.  Each is met at close (a table of one line, written only
// then) and while appending (a table of several buffers).  The method that
// made the write must raise the write failure and answer the error
// method's answer; nothing more may be written after it; the file must be
// a prefix of the table a working disk gets, without the end marker; and
// every buffer must be given back and the file closed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#endif

#include "engine/text_format.h"
#include "frame/errors.h"
#include "frame/host_records.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ScratchDir;

struct Case {
  const char *name;
  bool fDevFull;          // else a file size limit
  int iRecords;           // 1: the write happens at close
  std::uint64_t ulLimit;  // the size limit, bytes
};
void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

// Writes `records` lines into `path`; answers the first non-zero status of
// an append, a put or the close (0 when all succeeded).
[[maybe_unused]] VrgStatus WriteTable(host::Table &t, const std::string &path, int iRecords) {
  EXPECT_EQ(0, t.Layout({{"NAME", TYPE_STRING, 20}, {"N", TYPE_FLOAT, 6, 0}}));
  EXPECT_EQ(0, t.Create(path));
  VrgStatus first = 0;
  for (int r = 0; r < iRecords; ++r) {
    VrgStatus st = t.Append();
    if (st == 0) st = t.Put(0, host::Value::String("record " + std::to_string(r)));
    if (st == 0) st = t.Put(1, host::Value::Long(r));
    if (st != 0 && first == 0) first = st;
  }
  const VrgStatus st = t.Close();
  return first != 0 ? first : st;
}

#if !defined(_WIN32)
// Sets the soft file size limit for its lifetime.
class SizeLimit {
 public:
  explicit SizeLimit(std::uint64_t ulBytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit lim = saved_;
    lim.rlim_cur = static_cast<rlim_t>(ulBytes);
    fOk_ = setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  ~SizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
  bool Ok() const { return fOk_; }

 private:
  rlimit saved_{};
  bool fOk_ = false;
};
#endif

class RealFileSystem : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { host::Driver::Get().Registered(); }
  ScratchDir dir_;
};

TEST_P(RealFileSystem, ShortWriteIsReportedAndTheFileNeverLooksComplete) {
#if defined(_WIN32)
  GTEST_SKIP() << "no file size limit or /dev/full here";
#else
  const Case &c = GetParam();
  std::string whole;  // what a working disk gets
  {
    host::Table t;
    const std::string path = dir_.File("whole.txt");
    ASSERT_EQ(0, WriteTable(t, path, c.iRecords));
    whole = ReadBytes(path);
    ASSERT_EQ('\x1a', whole.back());
  }
  ASSERT_LT(c.ulLimit, whole.size());
  if (c.fDevFull) {
    std::FILE *probe = std::fopen("/dev/full", "wb");
    if (!probe) GTEST_SKIP() << "no /dev/full";
    std::fclose(probe);
  }

  const std::uint64_t live = brelom::Allocations().live;
  brelom::ClearRecords();
  const std::string path = c.fDevFull ? std::string("/dev/full") : dir_.File("cut.txt");
  VrgStatus st = 0;
  std::vector<ErrorRecord> raised;
  {
    host::Table t;
    if (c.fDevFull) {
      st = WriteTable(t, path, c.iRecords);
    } else {
      SizeLimit limit(c.ulLimit);
      ASSERT_TRUE(limit.Ok());
      st = WriteTable(t, path, c.iRecords);
    }
    raised = t.Raised();
    EXPECT_EQ(VRG_NO_FILE, t.wa()->hFile);
  }
  EXPECT_EQ(host::ERROR_ANSWER, st) << "the short write was not reported";
  // The short write, then each later append and the close reporting it again.
  ASSERT_FALSE(raised.empty());
  testsupport::ExpectRaised(
      raised, std::vector<testsupport::Raise>(raised.size(), {SITE_WRITE, KIND_WRITE, 1}));
  EXPECT_EQ(live, brelom::Allocations().live) << "a buffer was not given back";

  // One short write, nothing after it, and the file closed.
  int iShort = 0, iAfter = 0, iOpen = 0;
  for (const auto &tr : brelom::Transfers()) {
    if (tr.kind == brelom::TransferCall::OPEN && tr.handle != VRG_NO_FILE) ++iOpen;
    if (tr.kind == brelom::TransferCall::CLOSE) --iOpen;
    if (tr.kind != brelom::TransferCall::WRITE) continue;
    if (iShort > 0) ++iAfter;
    if (tr.result < tr.count) ++iShort;
  }
  EXPECT_EQ(1, iShort);
  EXPECT_EQ(0, iAfter) << "written after the failed write";
  EXPECT_EQ(0, iOpen) << "the file was left open";

  if (!c.fDevFull) {
    const std::string cut = ReadBytes(path);
    EXPECT_EQ(c.ulLimit, cut.size());
    EXPECT_EQ(whole.substr(0, cut.size()), cut) << "the part written differs";
    EXPECT_NE('\x1a', cut.empty() ? '\0' : cut.back()) << "a cut file ends like a complete one";
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Failures, RealFileSystem,
                         ::testing::Values(Case{"size_limit_at_close", false, 1, 10},
                                           Case{"size_limit_while_appending", false, 800,
                                                vrg::IO_BUFFER_SIZE + 1000},
                                           Case{"dev_full_at_close", true, 1, 0},
                                           Case{"dev_full_while_appending", true, 800, 0}),
                         [](const ::testing::TestParamInfo<Case> &p) { return p.param.name; });

}  // namespace
