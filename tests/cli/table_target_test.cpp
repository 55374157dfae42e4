// table_target_test.cpp - what `vrg write` and `read -o` promise about the
// user's files when the temporary file's name is foreseen or a step of
// putting the new file in place fails: a link planted at the temporary
// name is never followed; a failing fsync, fchmod, fchown, close or rename
// is an error naming the system's reason that keeps the old file byte for
// byte and leaves nothing else in its folder; a failing fsync of the
// folder after the rename keeps the new file and says so.  Each case runs
// for a table the driver writes and for a file the tool writes itself.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "cli/errors.h"
#include "cli/system/system_calls.h"
#include "cli/table/table_file.h"
#include "host/host.h"

namespace vrgcli {
namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string("vrg-target-") + info->name() + "-" +
                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    for (char &c : leaf)
      if (c == '/') c = '_';
    path_ = fs::temp_directory_path() / leaf;
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string File(const std::string &name) const { return (path_ / name).generic_string(); }
  // The names in the folder, dot files included.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(path_))
      names.insert(entry.path().filename().string());
    return names;
  }

 private:
  fs::path path_;
};

std::string Bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes one record holding `value` to `file` as `vrg write` does (the
// driver creates the table) or, with `byTheTool`, as `read -o` does (the
// tool writes through the target's stream).  Throws what the target throws.
void WriteThrough(const std::string &file, const std::string &value, bool byTheTool) {
  TableTarget target(file, !byTheTool);
  if (byTheTool) {
    ASSERT_EQ(value.size(), std::fwrite(value.data(), 1, value.size(), target.Stream()));
  } else {
    host::Table table;
    ASSERT_EQ(0u, table.Layout({{"A", TYPE_STRING, 8}}));
    ASSERT_EQ(0u, table.Create(target.Path()));
    ASSERT_EQ(0u, table.Append());
    ASSERT_EQ(0u, table.Put(0, host::Value::String(value)));
    ASSERT_EQ(0u, table.Close());
  }
  target.Commit();
}

struct Mode {
  const char *name;
  bool byTheTool;
};
const Mode MODES[] = {{"table", false}, {"read -o", true}};

class NamesForced : public ::testing::Test {
 protected:
  ~NamesForced() override { sys::ForceNames(""); }
};

#if !defined(_WIN32)
// The name generator is made to answer a name at which a link to another
// file waits: the write fails naming the reason, and neither the file the
// link leads to nor the target is touched.
TEST_F(NamesForced, ALinkPlantedAtTheTemporaryNameIsNeverFollowed) {
  for (const Mode &mode : MODES) {
    SCOPED_TRACE(mode.name);
    Folder folder;
    Put(folder.File("victim.txt"), "precious\n");
    Put(folder.File("t.vrg"), "old");
    sys::ForceNames("AAAAAAAAAAAA");
    fs::create_symlink("victim.txt", folder.File(".vrg-AAAAAAAAAAAA.partial"));
    try {
      WriteThrough(folder.File("t.vrg"), "new", mode.byTheTool);
      ADD_FAILURE() << "the write went through the planted link";
    } catch (const TableError &e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(std::strerror(EEXIST))) << e.what();
    }
    EXPECT_EQ("precious\n", Bytes(folder.File("victim.txt")));
    EXPECT_EQ("old", Bytes(folder.File("t.vrg")));
    EXPECT_FALSE(fs::is_symlink(folder.File("t.vrg")));
    EXPECT_EQ((std::set<std::string>{".vrg-AAAAAAAAAAAA.partial", "t.vrg", "victim.txt"}),
              folder.Names());
  }
}
#endif

// A name taken is passed over for a fresh one.
TEST_F(NamesForced, ANameTakenIsNeverOpened) {
  Folder folder;
  sys::ForceNames("BBBBBBBBBBBB");
  Put(folder.File(".vrg-BBBBBBBBBBBB.partial"), "someone's");
  EXPECT_THROW(WriteThrough(folder.File("t.vrg"), "new", false), TableError);
  EXPECT_EQ("someone's", Bytes(folder.File(".vrg-BBBBBBBBBBBB.partial")));
  sys::ForceNames("");
  WriteThrough(folder.File("t.vrg"), "new", false);
  EXPECT_EQ((std::set<std::string>{".vrg-BBBBBBBBBBBB.partial", "t.vrg"}), folder.Names());
}

class FailingStep : public ::testing::Test {
 protected:
  ~FailingStep() override { sys::SetFaultPlan({}); }
};

// Fails the next call of `call` (once).
void FailNext(sys::Call call, int error) {
  sys::SetFaultPlan({call, sys::Calls(call) + 1, false, error});
}

TEST_F(FailingStep, AnyStepBeforeTheRenameKeepsTheOldFileAndLeavesNothing) {
  struct Step {
    sys::Call call;
    int error;
    const char *words;  // in the message, before the reason
  } const steps[] = {
      {sys::Call::FSYNC, EIO, "cannot get the new table onto the disk"},
      {sys::Call::FCHMOD, EPERM, "cannot give the new table the old one's mode"},
      {sys::Call::CLOSE, EIO, "cannot write it"},
      {sys::Call::RENAME, EACCES, "cannot replace it with the new table"},
      {sys::Call::FCHOWN, EPERM, "cannot give the new table the old one's owner"},
  };
  for (const Mode &mode : MODES) {
    for (const Step &step : steps) {
      SCOPED_TRACE(std::string(mode.name) + ", failing " + sys::CallName(step.call));
#if !defined(_WIN32)
      if (step.call == sys::Call::FCHOWN && geteuid() != 0) continue;  // only root gives owners
#else
      if (step.call == sys::Call::FCHOWN) continue;
#endif
      Folder folder;
      Put(folder.File("t.vrg"), "old\r\n");
      FailNext(step.call, step.error);
      try {
        WriteThrough(folder.File("t.vrg"), "new", mode.byTheTool);
        ADD_FAILURE() << "no error";
      } catch (const TableError &e) {
        EXPECT_EQ(folder.File("t.vrg") + ": " + step.words + ": " + std::strerror(step.error),
                  e.what());
      }
      EXPECT_EQ("old\r\n", Bytes(folder.File("t.vrg")));
      EXPECT_EQ(std::set<std::string>{"t.vrg"}, folder.Names());
    }
  }
}

#if !defined(_WIN32)
// Once renamed the new file stays: a folder that fails its fsync is an
// error all the same, whose message says that the file was written.
TEST_F(FailingStep, AFailingFsyncOfTheFolderAfterTheRenameKeepsTheNewFileAndSaysSo) {
  for (const Mode &mode : MODES) {
    SCOPED_TRACE(mode.name);
    Folder folder;
    Put(folder.File("t.vrg"), "old");
    sys::SetFaultPlan({sys::Call::FSYNC, sys::Calls(sys::Call::FSYNC) + 2, false, EIO});
    try {
      WriteThrough(folder.File("t.vrg"), "new", mode.byTheTool);
      ADD_FAILURE() << "no error";
    } catch (const TableError &e) {
      EXPECT_EQ(folder.File("t.vrg") +
                    ": written, but its folder cannot be got onto the disk, so a power cut may "
                    "still bring the old file back: " +
                    std::strerror(EIO),
                e.what());
    }
    EXPECT_NE("old", Bytes(folder.File("t.vrg")));
    EXPECT_EQ(std::set<std::string>{"t.vrg"}, folder.Names());
  }
}

// The temporary file is the writer's alone until it takes the mode of the
// file it replaces; a new name gets the mode a create gives.
TEST(TableTargetModes, PrivateUntilTheReplacedFilesModeIsGiven) {
  Folder folder;
  Put(folder.File("old.vrg"), "old");
  fs::permissions(folder.File("old.vrg"), fs::perms(0640));
  {
    TableTarget target(folder.File("old.vrg"));
    struct stat st {};
    ASSERT_EQ(0, stat(target.Path().c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
  }
  WriteThrough(folder.File("old.vrg"), "new", false);
  struct stat st {};
  ASSERT_EQ(0, stat(folder.File("old.vrg").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);

  const mode_t mask = umask(022);
  WriteThrough(folder.File("fresh.vrg"), "new", false);
  umask(mask);
  ASSERT_EQ(0, stat(folder.File("fresh.vrg").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
}
#endif

}  // namespace
}  // namespace vrgcli
