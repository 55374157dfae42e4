// file_names_test.cpp - the runtime opens a table by whatever name bytes
// the driver passes on: UTF-8 (as vrg gives every name), and on Windows a
// name in the ANSI code page too, as a host that holds such names gives.
//
// Each name is created, written and read back through host::Table.  Under
// Windows with the ANSI code page 1252 the cp1252 bytes and their UTF-8
// form also name one and the same file: the ANSI name still opens by the
// ANSI calls, the UTF-8 one by the wide calls.

#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "host/host.h"
#include "test_support.h"

namespace {

using host::Table;
using host::Value;
using testsupport::C;

struct Name {
  const char *label;
  const char *bytes;   // as the driver passes them
  const char *sameAs;  // UTF-8 of the same name under cp1252, or null
};

const Name NAMES[] = {
    {"cp1252",
     "Z\xFC"
     "rich.vrg",
     "Z\xC3\xBC"
     "rich.vrg"},
    {"greek", "\xCE\x9A\xCE\xB1\xCE\xB9\xCF\x81\xCF\x8C\xCF\x82.vrg", nullptr},
    {"chinese", "\xE5\xA4\xA9\xE6\xB0\x97.vrg", nullptr},
};

std::string Folder(const testsupport::ScratchDir &dir) {
  std::string folder = dir.File("");
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
  return folder;
}

// The first record's one field, read from `path`; "" when it cannot open.
std::string FirstValue(const std::string &path) {
  Table r;
  if (r.Layout({C(12)}) != 0 || r.Open(path) != 0 || r.Eof()) return "";
  Value v;
  if (r.Get(0, v) != 0) return "";
  std::string text(v.s);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(FileNames, ATableIsWrittenAndReadBackUnderEachName) {
  host::Driver::Get().Registered();
  const testsupport::ScratchDir dir;
  for (const Name &name : NAMES) {
    SCOPED_TRACE(name.label);
    const std::string path = Folder(dir) + name.bytes;
    {
      Table w;
      ASSERT_EQ(0, w.Layout({C(12)}));
      ASSERT_EQ(0, w.Create(path));
      ASSERT_EQ(0, w.Append());
      ASSERT_EQ(0, w.Put(0, Value::String(name.label)));
      ASSERT_EQ(0, w.Close());
    }
    EXPECT_EQ(name.label, FirstValue(path));
#if defined(_WIN32)
    if (name.sameAs && GetACP() == 1252) {
      EXPECT_EQ(name.label, FirstValue(Folder(dir) + name.sameAs))
          << "the ANSI name and its UTF-8 form are not one file";
    }
#endif
  }
}

}  // namespace
