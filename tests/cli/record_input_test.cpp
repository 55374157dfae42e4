// record_input_test.cpp - write's input as its readers get it: a read that
// fails mid-stream is an error naming the input, an interrupted one is
// tried again; any separator; the byte order marks (UTF-8 dropped, UTF-16
// converted) however the bytes are cut; and only valid UTF-8 into a UTF-8
// table, with the enclosure byte still refused inside a sequence.

#include "cli/input/record_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "cli/input/input_source.h"
#include "cli/layout/field_list.h"
#include "cli/system/system_calls.h"
#include "cli/table/failure_text.h"

#ifndef O_CLOEXEC
#define O_CLOEXEC O_BINARY  // Windows: bytes as they are, and no descriptor to inherit
#endif

namespace vrgcli {
namespace {

using namespace std::string_literals;
using Rows = std::vector<std::vector<std::string>>;  // the character values, "-" for none

// Every record of `input` as the character values of `fields`.
Rows ReadAll(const std::string &spec, const std::string &format, InputSource &input,
             char separator = ',') {
  static const Encoding utf8(Charset::UTF8);
  const std::vector<FieldSpec> fields = ParseFieldSpec(spec);
  const ValueRules rules{'"', &utf8, false, separator};
  std::unique_ptr<RecordInput> records = MakeRecordInput(format, fields, rules, input);
  Rows rows;
  InputRecord record;
  while (records->Next(record)) {
    rows.emplace_back();
    for (const host::Value &v : record.values)
      rows.back().push_back(v.Absent() ? "-" : std::string(v.s));
  }
  return rows;
}

// The UTF-16 bytes of `units` in the given order, after a byte order mark.
std::string Utf16(std::u16string_view units, bool little) {
  std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : units) {
    const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
    bytes += little ? low : high;
    bytes += little ? high : low;
  }
  return bytes;
}

// A file of this test's own, removed at the end of the test.
class OwnFile {
 public:
  explicit OwnFile(const std::string &bytes) {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("vrg-record-input-" + std::string(info->name()) + "-" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::ofstream(path_, std::ios::binary) << bytes;
    fd_ = open(path_.string().c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~OwnFile() {
    close(fd_);
    std::filesystem::remove(path_);
  }
  int fd() const { return fd_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Rows of CSV larger than several of the readers' blocks.
std::string ManyRows(std::size_t rows) {
  std::string csv = "A\n";
  for (std::size_t i = 0; i < rows; ++i) csv += "row" + std::to_string(i % 1000) + "\n";
  return csv;
}

TEST(RecordInput, AReadThatFailsMidStreamIsAnErrorNamingTheInputNeverItsEnd) {
  const OwnFile file(ManyRows(100000));
  DescriptorSource source(file.fd(), "standard input");
  // The first reads take the start and the first block; the next fails.
  sys::SetFaultPlan({sys::Call::READ, sys::Calls(sys::Call::READ) + 3, false, 0});
  static const Encoding utf8(Charset::UTF8);
  const std::vector<FieldSpec> fields = ParseFieldSpec("A:C:6");
  std::unique_ptr<RecordInput> records =
      MakeRecordInput("csv", fields, ValueRules{'"', &utf8, false, ','}, source);
  InputRecord record;
  std::size_t read = 0;
  try {
    while (records->Next(record)) ++read;
    ADD_FAILURE() << "the input ended after " << read << " records";
  } catch (const InputError &e) {
    EXPECT_EQ(std::string(e.what()), "standard input: cannot read it: " + SystemReason(EIO));
  }
  sys::SetFaultPlan({});
  EXPECT_GT(read, 0u);
  EXPECT_LT(read, 100000u);
}

TEST(RecordInput, AnInterruptedReadIsTriedAgain) {
  const OwnFile file(ManyRows(30000));
  DescriptorSource source(file.fd(), "standard input");
  sys::SetFaultPlan({sys::Call::READ, sys::Calls(sys::Call::READ) + 2, false, EINTR});
  const Rows rows = ReadAll("A:C:6", "csv", source);
  sys::SetFaultPlan({});
  ASSERT_EQ(rows.size(), 30000u);
  EXPECT_EQ(rows.back()[0], "row999");
}

TEST(RecordInput, SeparatorsAndByteOrderMarksWhereverTheBytesAreCut) {
  const struct Case {
    const char *what;
    std::string bytes;
    std::string spec, format;
    char separator;
    Rows rows;
  } cases[] = {
      {"semicolons",
       "B;A\r\n\"x;y\";a,b\n;\"\"\n",
       "A:C:3,B:C:3",
       "csv",
       ';',
       {{"a,b", "x;y"}, {"", "-"}}},
      {"tabs", "A\tB\nx y\t\"q\tr\"\n", "A:C:3,B:C:3", "csv", '\t', {{"x y", "q\tr"}}},
      {"a UTF-8 mark, CSV",
       "\xEF\xBB\xBF"
       "A\nx\n",
       "A:C:3",
       "csv",
       ',',
       {{"x"}}},
      {"a UTF-8 mark, JSON", "\xEF\xBB\xBF{\"A\":\"x\"}\n", "A:C:3", "json", ',', {{"x"}}},
      {"a UTF-8 mark alone", "\xEF\xBB\xBF", "A:C:3", "json", ',', {}},
      {"UTF-16 little-endian, tabs",
       Utf16(u"A\tB\r\n\u00E9\t\u20AC\n", true),
       "A:C:3,B:C:3",
       "csv",
       '\t',
       {{"\xC3\xA9", "\xE2\x82\xAC"}}},
      {"UTF-16 big-endian, JSON, a surrogate pair",
       Utf16(u"{\"A\":\"\U0001F600\"}", false),
       "A:C:4",
       "json",
       ',',
       {{"\xF0\x9F\x98\x80"}}},
      {"UTF-16, the mark alone", Utf16(u"", true), "A:C:3", "json", ',', {}},
  };
  for (const Case &c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                              static_cast<std::size_t>(-1)}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      MemorySource source(c.bytes, piece);
      EXPECT_EQ(ReadAll(c.spec, c.format, source, c.separator), c.rows);
    }
  }
}

TEST(RecordInput, Utf16ThatIsNotTextIsAnErrorAtItsOffset) {
  const struct Case {
    std::string bytes;
    const char *offset;
  } cases[] = {
      {Utf16(u"A\n", true) + "\x00\xDC"s, "6"},        // a lone low surrogate
      {Utf16(u"A\nx", true) + "\x00\xD8y\x00"s, "8"},  // a high one without its pair
      {Utf16(u"A\nx", false) + "\xD8"s, "8"},          // half a unit at the end
      {Utf16(u"A\n", false) + "\xD8\x00"s, "6"},       // a high surrogate at the end
  };
  for (const Case &c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, static_cast<std::size_t>(-1)}) {
      SCOPED_TRACE(testing::PrintToString(c.bytes) + ", pieces of " + std::to_string(piece));
      MemorySource source(c.bytes, piece, "standard input");
      try {
        ReadAll("A:C:3", "csv", source);
        ADD_FAILURE() << "read as text";
      } catch (const InputError &e) {
        EXPECT_EQ(std::string(e.what()), std::string("standard input: not UTF-16 text at byte ") +
                                             c.offset +
                                             " (an unpaired surrogate, or half a unit at the end)");
      }
    }
  }
}

TEST(InputValues, OnlyValidUtf8GoesIntoAUtf8Table) {
  static const Encoding utf8(Charset::UTF8);
  const FieldSpec field{"A", 'C', 40, 0};
  const struct Case {
    std::string text;
    unsigned char enclosure;
    const Encoding *encoding;
    const char *refused;  // the end of the message; nullptr: taken
  } cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", '"', &utf8, nullptr},
      {"caf\xE9", '"', &utf8, "holds 0xE9, which starts no UTF-8 character"},
      // Past a word of eight plain bytes, and cut short at the end.
      {"abcdefghij\xC3", '"', &utf8, "holds 0xC3, which starts no UTF-8 character"},
      {"abcdefgh\xC3\xA9xyz\x80", '"', &utf8, "holds 0x80, which starts no UTF-8 character"},
      {"\xC0\xAF", '"', &utf8, "holds 0xC0, which starts no UTF-8 character"},
      {"\xED\xA0\x80", '"', &utf8, "holds 0xED, which starts no UTF-8 character"},
      // The byte that ends a value, inside a valid sequence, is still refused.
      {"caf\xC3\xA9", 0xA9, &utf8, "which ends a value (--enclosure can choose another byte)"},
      // The host's own bytes (--translate alone) are taken as they are.
      {"caf\xE9", '"', nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const ValueRules rules{c.enclosure, c.encoding, false, ','};
    std::string room, why;
    host::Value value;
    const bool taken = FromText(field, c.text, rules, room, value, why);
    if (!c.refused) {
      EXPECT_TRUE(taken) << why;
      EXPECT_EQ(std::string(value.s), c.text);
    } else {
      EXPECT_FALSE(taken);
      EXPECT_TRUE(why.ends_with(c.refused) ||
                  why.find(std::string(c.refused) + " (") != std::string::npos)
          << why;
    }
  }
}

}  // namespace
}  // namespace vrgcli
