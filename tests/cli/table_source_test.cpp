// table_source_test.cpp - the file a table is read from: UTF-16 turned
// into the UTF-8 copy the driver reads, temporary copies that are gone
// after every failure (a read, a write or a close of the copy failing, a
// name taken already), and a file read in place that changes before the
// command is done.

#include "cli/table/table_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "cli/system/system_calls.h"

namespace vrgcli {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a literal, NULs and all.
template <std::size_t N>
std::string B(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

void Put(const fs::path &path, const std::string &bytes, bool append = false) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << bytes;
}

// A folder of the test's own, which is also TMPDIR while the test runs:
// whatever a source leaves behind shows there.
class TableSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string("vrg-source-") + info->name() + "-";
    for (char &c : leaf)
      if (c == '/') c = '_';
    leaf += std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    dir_ = fs::temp_directory_path() / leaf;
    tmp_ = dir_ / "tmp";
    fs::create_directories(tmp_);
    SetTmpdir(tmp_.string());
  }
  void TearDown() override {
    sys::SetFaultPlan(sys::FaultPlan{});
    sys::ForceNames("");
    SetTmpdir("");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  static void SetTmpdir(const std::string &dir) {
#ifdef _WIN32
    _putenv_s("TMPDIR", dir.c_str());
#else
    if (dir.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", dir.c_str(), 1);
    }
#endif
  }
  // The names in TMPDIR.
  std::string Left() const {
    std::string names;
    for (const auto &entry : fs::directory_iterator(tmp_))
      names += entry.path().filename().string() + " ";
    return names;
  }
  fs::path File(const std::string &name, const std::string &bytes) const {
    Put(dir_ / name, bytes);
    return dir_ / name;
  }
  // Runs `body` with standard input open on `path` ("" : closed).
  static void WithStdin(const std::string &path, const std::function<void()> &body,
                        int flags = O_RDONLY) {
    const int saved = dup(STDIN_FILENO);
    close(STDIN_FILENO);
    if (!path.empty()) {
#ifdef _WIN32
      flags |= _O_BINARY;
#endif
      const int fd = open(path.c_str(), flags);
      if (fd >= 0 && fd != STDIN_FILENO) {
        dup2(fd, STDIN_FILENO);
        close(fd);
      }
    }
    try {
      body();
    } catch (...) {
      dup2(saved, STDIN_FILENO);
      close(saved);
      throw;
    }
    dup2(saved, STDIN_FILENO);
    close(saved);
  }
  // The message `body` throws as a TableError; "" when it throws none.
  static std::string ErrorOf(const std::function<void()> &body) {
    try {
      body();
    } catch (const TableError &e) {
      return e.what();
    }
    return "";
  }

  fs::path dir_, tmp_;
};

// U+211A (its UTF-16 form holds the byte 0x1A, the end marker) and U+1F600
// (a surrogate pair), with and without a mark, in either order.
TEST_F(TableSourceTest, Utf16IsReadThroughItsUtf8Text) {
  const std::string text = "A\xE2\x84\x9A\n\xF0\x9F\x98\x80\n";
  struct Case {
    const char *name;
    std::string bytes;
    bool declared;  // --encoding utf-16 (no mark to go by)
    bool keepMark;  // check and sniff convert too
  } cases[] = {
      {"little",
       B("\xFF\xFE"
         "A\0\x1A!\n\0=\xD8\0\xDE\n\0"),
       false, false},
      {"big", B("\xFE\xFF\0A!\x1A\0\n\xD8=\xDE\0\0\n"), false, true},
      {"declared", B("A\0\x1A!\n\0=\xD8\0\xDE\n\0"), true, false},
      {"declared-kept", B("A\0\x1A!\n\0=\xD8\0\xDE\n\0"), true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = File(std::string(c.name) + ".txt", c.bytes);
    TableSource source(file.string(), c.keepMark);
    EXPECT_EQ(source.ConvertedFromUtf16(), !c.declared);
    if (c.declared) source.ConvertFromUtf16();
    EXPECT_TRUE(source.ConvertedFromUtf16());
    EXPECT_TRUE(source.ReadsCopyOrLink());
    EXPECT_EQ(Slurp(source.Path()), text);
    EXPECT_NO_THROW(source.RequireUnchanged());
    source.Opened();
    EXPECT_EQ(Left(), "");
  }
}

// The layout's `--encoding utf-16` and the command line's convert a file
// without a mark, and a header line's names come from the UTF-8 text.
TEST_F(TableSourceTest, ALayoutSaysUtf16) {
  const fs::path file = File("t.csv", B("N\0a\0m\0e\0\n\0x\0\n\0"));
  const fs::path layout = File("t.layout", "--encoding utf-16\n--header\n:C:4\n");
  for (const bool onCommandLine : {false, true}) {
    LayoutArguments command;
    command.fields = onCommandLine ? ":C:4" : "@" + layout.string();
    command.header = onCommandLine;
    if (onCommandLine) command.encoding = "UTF-16";
    TableSource source(file.string());
    const ResolvedLayout resolved = source.Resolve(command);
    EXPECT_TRUE(source.ConvertedFromUtf16());
    ASSERT_EQ(resolved.fields.size(), 1u);
    EXPECT_EQ(resolved.fields[0].name, "Name");
    EXPECT_EQ(Slurp(source.Path()), "Name\nx\n");
  }
  // UTF-16 text read as another set would change every value unsaid.
  LayoutArguments cp1252;
  cp1252.fields = "A:C:4";
  cp1252.encoding = "cp1252";
  const fs::path marked = File("m.csv", B("\xFF\xFEx\0"));
  TableSource source(marked.string());
  EXPECT_NE(ErrorOf([&] { source.Resolve(cp1252); }).find("--encoding cp1252 does not apply"),
            std::string::npos);
}

TEST_F(TableSourceTest, TextThatIsNoUtf16IsAnErrorAtItsOffset) {
  struct Case {
    std::string bytes;
    bool declared;
    const char *message;
  } cases[] = {
      {B("\xFF\xFE"
         "A\0\0\xDC"),
       false, "unit at byte offset 4 is no UTF-16"},
      {B("\xFE\xFF\0A\0"), false, "unit at byte offset 4 is no UTF-16"},
      {B("A\0\0\xD8"
         "B\0"),
       true, "unit at byte offset 2 is no UTF-16"},
      {"\xEF\xBB\xBF"
       "A\n",
       true, "starts with the UTF-8 byte order mark"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    const fs::path file = File("bad.txt", c.bytes);
    const std::string error = ErrorOf([&] {
      TableSource source(file.string());
      if (c.declared) source.ConvertFromUtf16();
    });
    EXPECT_EQ(error.rfind(file.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(Left(), "");
  }
}

// Each call of the copy failing in turn: the error names the system's
// reason and nothing stays in TMPDIR.
TEST_F(TableSourceTest, ACopyThatFailsLeavesNothing) {
  const fs::path input = File("input.txt", B("a\0\n\0"));
  struct Case {
    sys::Call call;
    std::uint64_t after;  // calls of that kind before the failing one
    int error;
    const char *what;
  } cases[] = {
      {sys::Call::READ, 0, EIO, "cannot read it"},   {sys::Call::READ, 1, EIO, "cannot read it"},
      {sys::Call::WRITE, 0, ENOSPC, "cannot copy"},  {sys::Call::CLOSE, 0, EIO, "cannot copy"},
      {sys::Call::OPEN, 0, EACCES, "cannot make a"}, {sys::Call::NAME, 0, EAGAIN, "cannot make a"},
  };
  for (const Case &c : cases) {
    // The copy of standard input, and the UTF-8 copy made of that copy.
    for (const bool second : {false, true}) {
      SCOPED_TRACE(sys::CallName(c.call) + std::string(" ") + std::to_string(c.after) +
                   (second ? " second" : ""));
      std::string error;
      WithStdin(input.string(), [&] {
        const auto fail = [&] {
          sys::SetFaultPlan(
              sys::FaultPlan{c.call, sys::Calls(c.call) + c.after + 1, false, c.error});
        };
        error = ErrorOf([&] {
          if (!second) fail();
          TableSource source("-");
          if (second) fail();
          source.ConvertFromUtf16();
        });
        sys::SetFaultPlan(sys::FaultPlan{});
      });
      EXPECT_EQ(error.rfind("standard input: ", 0), 0u) << error;
      if (!second || c.call != sys::Call::OPEN) {  // the second open is of the first copy
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
      }
      EXPECT_NE(error.find(std::strerror(c.error)), std::string::npos) << error;
      EXPECT_EQ(Left(), "");
    }
  }
}

TEST_F(TableSourceTest, StandardInputClosedUnreadableOrAFolderIsAnError) {
  const fs::path input = File("input.txt", "a\n");
  struct Case {
    std::string path;
    int flags, error;
  };
  std::vector<Case> cases = {
      {"", O_RDONLY, EBADF},              // closed
      {input.string(), O_WRONLY, EBADF},  // open for writing only
  };
#ifndef _WIN32
  cases.push_back({tmp_.string(), O_RDONLY, EISDIR});  // a folder (Windows opens none)
#endif
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.flags));
    std::string error;
    WithStdin(
        c.path, [&] { error = ErrorOf([] { TableSource source("-"); }); }, c.flags);
#ifdef _WIN32
    // The C runtime's reason for a descriptor it cannot use is its own.
    EXPECT_EQ(error.rfind("standard input: cannot read it: ", 0), 0u) << error;
#else
    EXPECT_EQ(error, std::string("standard input: cannot read it: ") + std::strerror(c.error));
#endif
    EXPECT_EQ(Left(), "");
  }
}

// The copy is created new: a file or a link planted at its name is
// neither written nor followed.
TEST_F(TableSourceTest, ATakenNameIsNeverWritten) {
  const fs::path input = File("input.txt", "a\n");
  sys::ForceNames("planted");
  const fs::path name = tmp_ / "vrg-input-planted.vrg";
  const fs::path target = dir_ / "target";
  for (const bool link : {false, true}) {
#ifdef _WIN32
    if (link) continue;
#endif
    SCOPED_TRACE(link ? "link" : "file");
    if (link) {
      fs::create_symlink(target, name);
    } else {
      Put(name, "mine");
    }
    std::string error;
    WithStdin(input.string(), [&] { error = ErrorOf([] { TableSource source("-"); }); });
    EXPECT_NE(error.find(std::strerror(EEXIST)), std::string::npos) << error;
    if (link) {
      EXPECT_FALSE(fs::exists(target));
    } else {
      EXPECT_EQ(Slurp(name), "mine");
    }
    fs::remove(name);
  }
}

// A file read in place that grows, shrinks or is rewritten before the
// command is done; a copy is the tool's own and cannot change.
TEST_F(TableSourceTest, AFileChangedWhileReadIsAnError) {
  const std::string records = "ab\ncd\nef\n";
  struct Case {
    const char *name;
    std::function<void(const fs::path &)> change;
  } cases[] = {
      {"appended", [](const fs::path &p) { Put(p, "gh\n", true); }},
      {"truncated", [](const fs::path &p) { fs::resize_file(p, 4); }},
      {"rewritten",
       [](const fs::path &p) {
         Put(p, "xx\nyy\nzz\n");
         fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
       }},
  };
  for (const char *leaf : {"t.txt", "t"}) {  // in place, and through a link
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(leaf) + " " + c.name);
      const fs::path file = File(leaf, records);
      TableSource source(file.string());
      EXPECT_NO_THROW(source.RequireUnchanged());
      source.Opened();
      c.change(file);
      EXPECT_EQ(ErrorOf([&] { source.RequireUnchanged(); }),
                file.string() +
                    ": changed while it was read (its size or modification time); the records "
                    "read may be incomplete or mixed: read it again");
    }
  }
  const fs::path input = File("input.txt", records);
  WithStdin(input.string(), [&] {
    TableSource source("-");
    Put(input, "more\n", true);
    EXPECT_NO_THROW(source.RequireUnchanged());
  });
}

}  // namespace
}  // namespace vrgcli
