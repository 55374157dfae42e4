// reader_fastpath_test.cpp - the driver's reader, whatever runs of bytes it
// stores, drops or skips in one step, gives exactly the records of a plain
// byte-at-a-time reading of the same rules.
//
// The reference below reads the whole file as one byte stream (the driver's
// 4096-byte refills must not show in any result) with the five states of
// the parser and the line skip:
//   - CR, LF and 0x1A end the fields; a CR ends the line and an LF right
//     after it belongs to the same line end;
//   - blanks and NUL bytes before a field are skipped;
//   - every enclosed value, whatever its field's type, ends at its closing
//     enclosure and then waits for the separator; an enclosed value longer
//     than its area is dropped up to its closing enclosure;
//   - other values are cut at their area's width and dropped up to the
//     separator; a field of width 0 stays empty, its value dropped alike;
//   - the end of the data before any value byte of the first field (stored
//     or dropped) and before the second field is the end of the table; a
//     table without fields reads each line as an empty record.
// Each case writes a file, opens it through the host double and compares
// the record buffer after the open and after every skip with the
// reference's record, until both reach the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/text_format.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using vrg::IO_BUFFER_SIZE;

// The layout the driver made of a field list, as the reference needs it.
struct Layout {
  std::vector<std::uint32_t> offsets, widths, types;
  std::uint32_t recordLength = 1;
  std::uint8_t enclosure = 0;  // 0: blank mode
};

// A plain reading of the reader's rules, one byte at a time.
class ReferenceReader {
 public:
  ReferenceReader(const std::string &data, const Layout &layout) : data_(data), lay_(layout) {}

  // The next record's buffer; false at the end of the table.
  bool Next(std::string &record) {
    record.assign(lay_.recordLength, ' ');
    Parse(record);
    if (eof_) return false;
    SkipLine();
    return true;
  }

 private:
  enum State { START = 1, ENCLOSED = 2, DROP_TO_CLOSE = 3, DROP_TO_SEPARATOR = 4, PLAIN = 5 };

  int Peek() const { return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_]) : -1; }

  void Parse(std::string &rec) {
    const bool blankMode = lay_.enclosure == 0;
    const std::uint8_t separator = blankMode ? ' ' : ',';
    const std::size_t fields = lay_.widths.size();
    std::size_t field = 0, cursor = 0, end = 0;
    bool taken = false;  // a value byte of the first field was met (stored or dropped)
    State state = START;
    std::uint8_t closing = 0;
    auto enter = [&](std::size_t f) {
      cursor = lay_.offsets[f];
      end = cursor + lay_.widths[f];
      state = START;
    };
    if (fields > 0) enter(0);
    for (;;) {
      const int c = Peek();
      if (c < 0 || c == vrg::BYTE_END) {
        if (field == 0 && !taken) eof_ = true;
        return;
      }
      if (c == vrg::BYTE_LF || c == vrg::BYTE_CR) return;
      if (fields == 0) return;  // no area takes anything: the line is skipped
      const auto b = static_cast<std::uint8_t>(c);
      bool advance = false;
      auto store = [&]() {
        const bool enclosedOverflow = state == ENCLOSED && !blankMode;
        taken = true;
        if (cursor < end) {
          rec[cursor++] = static_cast<char>(b);
          if (cursor < end) return;
        }
        state = enclosedOverflow ? DROP_TO_CLOSE : DROP_TO_SEPARATOR;
      };
      switch (state) {
        case START:
          if (b == 0x00 || b == ' ') break;
          if (!blankMode && b == lay_.enclosure) {
            closing = b;
            state = ENCLOSED;
          } else if (!blankMode) {
            closing = ',';
            state = PLAIN;
            if (b == ',')
              advance = true;
            else
              store();
          } else {
            closing = ' ';
            state = ENCLOSED;
            store();
          }
          break;
        case ENCLOSED:
          if (b == closing) {
            if (blankMode)
              advance = true;
            else
              state = DROP_TO_SEPARATOR;
          } else {
            store();
          }
          break;
        case PLAIN:
          if (b == closing)
            advance = true;
          else
            store();
          break;
        case DROP_TO_CLOSE:
          if (b == closing)
            state = DROP_TO_SEPARATOR;
          else
            taken = true;
          break;
        case DROP_TO_SEPARATOR:
          if (b == separator) advance = true;
          break;
      }
      if (advance) {
        if (++field == fields) return;  // the byte in hand is left to the line skip
        enter(field);
      }
      ++pos_;
    }
  }

  void SkipLine() {
    for (int c = Peek(); c >= 0 && c != vrg::BYTE_END; c = Peek()) {
      ++pos_;
      if (c == vrg::BYTE_LF) return;
      if (c == vrg::BYTE_CR) {
        if (Peek() == vrg::BYTE_LF) ++pos_;
        return;
      }
    }
  }

  const std::string &data_;
  const Layout &lay_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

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

// A scratch directory of this process alone: the same test may run at the
// same time from another build tree.
class ProcessDir {
 public:
  ProcessDir() {
    const auto tag = std::to_string(std::random_device{}()) + "-" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    path_ = std::filesystem::temp_directory_path() / ("vrg-fastpath-" + tag);
    std::filesystem::create_directories(path_);
  }
  ~ProcessDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string &name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

ProcessDir &Scratch() {
  static ProcessDir dir;
  return dir;
}

// Opens `bytes` as a table of `fields` in `mode` and compares every record
// with the reference.  Reports the first difference with the case's name.
void ExpectSameRecords(const std::string &bytes, const std::vector<host::Field> &fields,
                       const Mode &mode, const std::string &caseName) {
  const std::string path = testsupport::WriteBytes(Scratch().File("t.txt"), bytes);
  host::Table t;
  ASSERT_EQ(t.Layout(fields), 0) << caseName;
  ASSERT_EQ(t.SetEnclosure(mode.enclosureText), 0) << caseName;
  ASSERT_EQ(t.Open(path), 0) << caseName;

  Layout lay;
  WorkArea *wa = t.wa();
  for (std::uint32_t i = 0; i < wa->uiFieldCount; ++i) {
    lay.offsets.push_back(wa->pFieldOffsets[i]);
    lay.widths.push_back(wa->lpFields[i].uiLen);
    lay.types.push_back(wa->lpFields[i].uiType);
  }
  lay.recordLength = wa->ulRecordLength;
  lay.enclosure = t.ext()->cEnclosure;

  ReferenceReader ref(bytes, lay);
  std::string want;
  for (std::uint32_t recno = 1;; ++recno) {
    const bool has = ref.Next(want);
    ASSERT_EQ(t.Eof(), !has) << caseName << ": end of the table at record " << recno
                             << "\ninput: " << Printable(bytes);
    if (!has) break;
    const std::string got(reinterpret_cast<const char *>(wa->pRecord), wa->ulRecordLength);
    ASSERT_EQ(Printable(got), Printable(want))
        << caseName << ": record " << recno << "\ninput: " << Printable(bytes);
    ASSERT_EQ(t.Skip(1), 0) << caseName;
  }
  EXPECT_TRUE(t.Raised().empty()) << caseName;
  EXPECT_EQ(t.Close(), 0) << caseName;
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
