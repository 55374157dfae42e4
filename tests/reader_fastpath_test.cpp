// reader_fastpath_test.cpp - the driver's reader, whatever runs of bytes it
// stores, drops or skips in one step, gives exactly the records of a plain
// byte-at-a-time reading of the same rules.
//
// The reference is in reference_reader.h.
// Each case writes a file, opens it through the host double and compares
// the record buffer after the open and after every skip with the
// reference's record, until both reach the end; the file is read so once
// down every path of the reader (reader_paths.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/text_format.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "reader_paths.h"
#include "reference_reader.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using vrg::IO_BUFFER_SIZE;

using reference::Layout;
using reference::ReferenceReader;

std::string Printable(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

struct Mode {
  const char *name;
  const char *enclosureText;  // passed to the driver before open
};
const Mode kModes[] = {
    {"double quote", "\""}, {"apostrophe", "'"}, {"letter x", "x"}, {"blank", "b"}};

struct FieldList {
  const char *name;
  std::vector<host::Field> fields;
};

std::vector<FieldList> FieldLists() {
  return {
      {"two narrow characters", {{"A", TYPE_STRING, 3}, {"B", TYPE_STRING, 3}}},
      {"numeric then characters",
       {{"N", TYPE_FLOAT, 5, 2}, {"A", TYPE_STRING, 5}, {"B", TYPE_STRING, 5}}},
      {"every type",
       {{"A", TYPE_STRING, 7},
        {"N", TYPE_FLOAT, 4, 1},
        {"D", TYPE_DATE, 8},
        {"L", TYPE_LOGIC, 1},
        {"X", 5, 3},
        {"B", TYPE_STRING, 2}}},
      {"one byte", {{"A", TYPE_STRING, 1}}},
      {"zero widths",
       {{"Z", TYPE_STRING, 0}, {"A", TYPE_STRING, 3}, {"Y", TYPE_FLOAT, 0}, {"B", TYPE_STRING, 2}}},
      {"no fields", {}},
      {"wider than the buffer",
       {{"W", TYPE_STRING, IO_BUFFER_SIZE + 1500},
        {"A", TYPE_STRING, 10},
        {"V", TYPE_FLOAT, IO_BUFFER_SIZE / 2}}},
  };
}

testsupport::ScratchDir &Scratch() {
  static testsupport::ScratchDir dir;
  return dir;
}

// Opens `bytes` as a table of `fields` in `mode` and compares every record
// with the reference.  Reports the first difference with the case's name.
void ExpectSameRecordsOnePath(const std::string &path, const std::string &bytes,
                              const std::vector<host::Field> &fields, const Mode &mode,
                              const std::string &caseName) {
  host::Table t;
  ASSERT_EQ(t.Layout(fields), 0) << caseName;
  ASSERT_EQ(t.SetEnclosure(mode.enclosureText), 0) << caseName;
  ASSERT_EQ(t.Open(path), 0) << caseName;

  const WorkArea *wa = t.wa();
  const Layout lay = reference::LayoutOf(t);
  ReferenceReader ref(bytes, lay);
  std::string want;
  for (std::uint32_t recno = 1;; ++recno) {
    const bool has = ref.Next(want);
    ASSERT_EQ(t.Eof(), !has) << caseName << ": end of the table at record " << recno
                             << "\ninput: " << Printable(bytes);
    if (!has) break;
    const std::string got(reinterpret_cast<const char *>(wa->pRecord), wa->ulRecordLength);
    if (got != want) {  // shown as printable text only when they differ
      ASSERT_EQ(Printable(got), Printable(want))
          << caseName << ": record " << recno << "\ninput: " << Printable(bytes);
    }
    ASSERT_EQ(t.Skip(1), 0) << caseName;
  }
  EXPECT_TRUE(t.Raised().empty()) << caseName;
  EXPECT_EQ(t.Close(), 0) << caseName;
}

// The same, down every path of the reader.
void ExpectSameRecords(const std::string &bytes, const std::vector<host::Field> &fields,
                       const Mode &mode, const std::string &caseName) {
  const std::string path = testsupport::WriteBytes(Scratch().File("t.txt"), bytes);
  readerpaths::OnEveryPath([&] { ExpectSameRecordsOnePath(path, bytes, fields, mode, caseName); });
}

// Random bytes drawn from an alphabet rich in the bytes that steer the
// parser; the end marker is rare so that most files are read to their end.
std::string RandomBytes(std::mt19937 &rng, std::size_t length) {
  static const char kAlphabet[] = {',',  ',',  ',',  '"', '"', '\'', ' ', ' ', ' ', '\0',
                                   '\r', '\n', '\n', 'a', 'b', 'c',  'x', '1', '.', '-'};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 1);
  std::uniform_int_distribution<int> rare(0, 4999);
  std::string s;
  s.reserve(length);
  for (std::size_t i = 0; i < length; ++i) s += rare(rng) == 0 ? '\x1A' : kAlphabet[pick(rng)];
  return s;
}

// Long runs of ordinary bytes with the steering bytes in between, so that
// values and lines cross the buffer's edge in every state.
std::string LongRuns(std::mt19937 &rng, std::size_t length) {
  static const char kSteering[] = {',', '"', '\'', ' ', '\0', '\r', '\n'};
  std::uniform_int_distribution<std::size_t> run(0, 3 * IO_BUFFER_SIZE);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kSteering - 1);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string s;
  while (s.size() < length) {
    const std::size_t n = run(rng) >> (rng() % 8);  // mostly short, sometimes several buffers
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(letter(rng));
    const std::size_t specials = 1 + rng() % 3;
    for (std::size_t i = 0; i < specials; ++i) s += kSteering[pick(rng)];
  }
  return s;
}

TEST(ReaderFastPath, RandomBytesFromTheSteeringAlphabetReadAsByteByByte) {
  std::mt19937 rng(20261222);
  for (const Mode &mode : kModes)
    for (const FieldList &list : FieldLists())
      for (int i = 0; i < 25; ++i) {
        const std::size_t length = rng() % (3 * IO_BUFFER_SIZE);
        const std::string name =
            std::string(mode.name) + " / " + list.name + " / case " + std::to_string(i);
        ExpectSameRecords(RandomBytes(rng, length), list.fields, mode, name);
        if (HasFatalFailure()) return;
      }
}

TEST(ReaderFastPath, LongRunsAcrossRefillsReadAsByteByByte) {
  std::mt19937 rng(4096);
  for (const Mode &mode : kModes)
    for (const FieldList &list : FieldLists())
      for (int i = 0; i < 8; ++i) {
        const std::string name =
            std::string(mode.name) + " / " + list.name + " / case " + std::to_string(i);
        ExpectSameRecords(LongRuns(rng, 5 * IO_BUFFER_SIZE), list.fields, mode, name);
        if (HasFatalFailure()) return;
      }
}

// A short line full of steering bytes, shifted byte by byte across the
// buffer's edge after a long first line, so that every byte of it (a CR LF
// pair included) falls once on each side of a refill.
TEST(ReaderFastPath, ShortLineShiftedAcrossTheBufferEdge) {
  const std::string shortLines[] = {
      "\"ab\",\"c,d\"x,12,\"7\"\r\n\"e\",f\r\n",
      "  ab  12 \"x, \r\ncd\rxy\n",
      "\0\0\"abcdefgh\",1.5,'q',,\r\n\r\n"s,
  };
  const FieldList list = FieldLists()[2];
  for (const Mode &mode : kModes)
    for (const std::string &line : shortLines)
      for (std::size_t shift = 0; shift <= line.size() + 1; ++shift) {
        std::string bytes(IO_BUFFER_SIZE - line.size() + shift - 2, 'p');
        bytes += "\r\n" + line + line + "\x1A";
        ExpectSameRecords(bytes, list.fields, mode,
                          std::string(mode.name) + " / shift " + std::to_string(shift));
        if (HasFatalFailure()) return;
      }
}

// The reference itself, on cases whose records are known: it must not
// share a fault with the reader it checks.
TEST(ReaderFastPath, ReferenceReadsKnownCases) {
  struct Case {
    const char *name;
    std::vector<std::uint32_t> widths, types;
    std::uint8_t enclosure;
    std::string input;
    std::vector<std::string> records;  // record buffers after position 0
  };
  const std::uint32_t C = TYPE_STRING, N = TYPE_FLOAT;
  const std::vector<Case> cases = {
      {"two lines and the end marker",
       {3, 3},
       {C, C},
       '"',
       "A,B\r\nP,Q\r\n\x1A",
       {"A  B  ", "P  Q  "}},
      {"lone CR ends a line",
       {3, 3},
       {C, C},
       '"',
       "A,B\rP,Q\r\nR\r",
       {"A  B  ", "P  Q  ", "R     "}},
      {"enclosed numeric waits for the comma",
       {5, 5, 5},
       {N, C, C},
       '"',
       "\"123\",abc,def",
       {"123  abc  def  "}},
      {"overlong enclosed value dropped to its closing",
       {3, 1},
       {C, C},
       '"',
       "\"abc,defg\",X",
       {"abcX"}},
      {"doubled enclosure ends the value", {4, 1}, {C, C}, '"', "\"a\"\"b\",c", {"a   c"}},
      {"blank mode runs of blanks", {3, 3, 3}, {C, C, C}, 0, "  ab   12 \"x,\r\n", {"ab 12 \"x,"}},
      {"zero width stays empty", {0, 2}, {C, C}, '"', "\"abc\"x,yz\n", {"yz"}},
      {"a dropped value of a zero-width first field is a record",
       {0, 2},
       {C, C},
       '"',
       "a\r\nabc",
       {"  ", "  "}},
      {"blank last line is no record", {3}, {C}, '"', "a\r\n \0 "s, {"a  "}},
      {"empty enclosed first field at the end is no record", {3}, {C}, '"', "a\n\"\"", {"a  "}},
      {"a lone comma at the end is a record", {2, 2}, {C, C}, '"', ",", {"    "}},
      {"surplus values dropped with the line", {1}, {C}, '"', "a,b,c\r\nd", {"a", "d"}},
  };
  for (const Case &c : cases) {
    Layout lay;
    lay.enclosure = c.enclosure;
    for (std::size_t i = 0; i < c.widths.size(); ++i) {
      lay.offsets.push_back(lay.recordLength);
      lay.widths.push_back(c.widths[i]);
      lay.types.push_back(c.types[i]);
      lay.recordLength += c.widths[i];
    }
    ReferenceReader ref(c.input, lay);
    std::vector<std::string> got;
    for (std::string rec; ref.Next(rec);) got.push_back(rec.substr(1));
    EXPECT_EQ(got, c.records) << c.name;
  }
}

}  // namespace
