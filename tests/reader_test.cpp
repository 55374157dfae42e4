// reader_test.cpp - what the reader makes of the lines of a text table:
// both modes, enclosures, surplus, missing and overlong values, line ends,
// the end of the data, lines across the I/O buffer's edge, translation and
// failed reads.
//
// Each case writes a small file, opens it through the host double and
// compares the field areas of every record (trailing blanks dropped) until
// the table reports its end; every case is read down every path of the
// reader (reader_paths.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/text_format.h"
#include "frame/errors.h"
#include "host/host.h"
#include "host/runtime_control.h"
#include "reader_paths.h"
#include "test_support.h"

namespace {

using readerpaths::OnEveryPath;
using testsupport::C;
using testsupport::FieldText;
using testsupport::N;
using testsupport::OpenBytes;

using namespace std::string_literals;
using Row = std::vector<std::string>;
using vrg::IO_BUFFER_SIZE;

// The current record; byte 0 of the record buffer must stay blank.
Row CurrentRow(host::Table &t) {
  EXPECT_EQ(t.wa()->pRecord[0], ' ');
  Row row;
  for (std::uint32_t i = 0; i < t.wa()->uiFieldCount; ++i) row.push_back(FieldText(t, i));
  return row;
}

// Every record from the current one to the end of the table.
std::vector<Row> ReadAll(host::Table &t) {
  std::vector<Row> rows;
  while (!t.Eof() && rows.size() < 100000) {
    rows.push_back(CurrentRow(t));
    EXPECT_EQ(t.Skip(), 0);
  }
  return rows;
}

struct Case {
  const char *name;
  std::vector<host::Field> fields;
  std::string enclosure;  // "" for the default double quote, "b" for blank mode
  std::string bytes;
  std::vector<Row> rows;
};

class ReaderCases : public ::testing::TestWithParam<Case> {};

// A case prints as its name in failure messages.
void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<Case> &param) {
  return param.param.name;
}

TEST_P(ReaderCases, ReadsTheRecords) {
  const Case &c = GetParam();
  testsupport::ScratchDir dir;
  OnEveryPath([&] {
    host::Table t;
    OpenBytes(t, dir, c.fields, c.bytes, c.enclosure);
    EXPECT_EQ(ReadAll(t), c.rows);
  });
}

const std::vector<host::Field> C3C3 = {C(3), C(3)};
const std::vector<host::Field> C3C3C3 = {C(3), C(3), C(3)};

// Line ends and the end of the data.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, ReaderCases,
    ::testing::Values(
        Case{"CrLfAndEndMarker", C3C3, "", "A,B\r\nP,Q\r\n\x1a", {{"A", "B"}, {"P", "Q"}}},
        Case{"LoneLf", C3C3, "", "A,B\nP,Q\n", {{"A", "B"}, {"P", "Q"}}},
        Case{"LoneCrEndsTheLine", C3C3, "", "A,B\rP,Q\r", {{"A", "B"}, {"P", "Q"}}},
        Case{"CrThenCrLfIsAnEmptyLine",
             C3C3,
             "",
             "A,B\r\r\nP,Q",
             {{"A", "B"}, {"", ""}, {"P", "Q"}}},
        Case{
            "EmptyLineBetween", C3C3, "", "A,B\r\n\r\nP,Q\r\n", {{"A", "B"}, {"", ""}, {"P", "Q"}}},
        Case{"LastLineWithoutTerminator", C3C3, "", "A,B\r\nP,Q", {{"A", "B"}, {"P", "Q"}}},
        Case{"LastLineOfBlanksOnly", C3C3, "", "A,B\r\n   ", {{"A", "B"}}},
        Case{"LastLineOfNulsOnly", C3C3, "", "A,B\r\n\0\0"s, {{"A", "B"}}},
        Case{"LastLineOfOneEnclosure", C3C3, "", "A,B\r\n\"", {{"A", "B"}}},
        Case{"LastLineOfAnEmptyEnclosedValue", C3C3, "", "A,B\r\n\"\"", {{"A", "B"}}},
        Case{"LastLineOfOneComma", C3C3, "", "A,B\r\n,", {{"A", "B"}, {"", ""}}},
        Case{
            "EndMarkerInsideALine", C3C3, "", "A,B\r\nP\x1a,Q\r\nX,Y\r\n", {{"A", "B"}, {"P", ""}}},
        Case{"EndMarkerRightAfterCr", C3C3, "", "A,B\r\x1a\nX,Y\r\n", {{"A", "B"}}},
        Case{"EndMarkerFirst",
             C3C3,
             "",
             "\x1a"
             "A,B\r\n",
             {}},
        Case{"EmptyFile", C3C3, "", "", {}},
        Case{"CrInsideAnEnclosedValueEndsTheLine",
             C3C3,
             "",
             "\"ab\rcd\",X\r\nP,Q",
             {{"ab", ""}, {"cd\"", "X"}, {"P", "Q"}}}),
    CaseName);

// Values in enclosure mode.
INSTANTIATE_TEST_SUITE_P(
    EnclosureMode, ReaderCases,
    ::testing::Values(
        Case{"SurplusValuesDropped", C3C3, "", "A,B,C,D\r\nP,Q\r\n", {{"A", "B"}, {"P", "Q"}}},
        Case{"MissingValuesBlank", C3C3C3, "", "A\r\nP,,R\r\n", {{"A", "", ""}, {"P", "", "R"}}},
        Case{"OverlongEnclosedValue", C3C3, "", "\"abcdefg\",X", {{"abc", "X"}}},
        Case{"OverlongEnclosedValueKeepsCommasDropped", C3C3, "", "\"abc,de,f\",X", {{"abc", "X"}}},
        Case{"CommaInsideEnclosure", C3C3, "", "\"a,b\",X", {{"a,b", "X"}}},
        Case{"DoubledEnclosureIsNoEscape", C3C3, "", "\"a\"\"b\",X", {{"a", "X"}}},
        Case{"BytesAfterClosingEnclosureDropped", C3C3, "", "\"ab\"zz,X", {{"ab", "X"}}},
        Case{"EnclosureInsideBareValueIsData", C3C3, "", "a\"b,X", {{"a\"b", "X"}}},
        Case{"OverlongBareValue", C3C3, "", "abcdef,X", {{"abc", "X"}}},
        Case{"BlankInsideBareValueIsData", C3C3, "", "a b,X", {{"a b", "X"}}},
        Case{"BlanksAndNulsBeforeFields", C3C3, "", "  \0A, \0 B\r\n"s, {{"A", "B"}}},
        Case{"NulInsideAValueIsStored", C3C3, "", "A\0B,C"s, {{"A\0B"s, "C"}}},
        Case{"SingleQuoteEnclosure", C3C3, "'", "'a,b',\"x\"", {{"a,b", "\"x\""}}},
        // An enclosed value of any type ends at its closing enclosure and
        // waits for the separator.
        Case{"EnclosedNumberShorterThanItsField",
             {N(5), C(5), C(5)},
             "",
             "\"123\",abc,def",
             {{"123", "abc", "def"}}},
        Case{"EnclosedNumberFillingItsField",
             {N(3), C(5), C(5)},
             "",
             "\"123\",abc,def",
             {{"123", "abc", "def"}}},
        Case{"OverlongEnclosedNumber", {N(2), C(5)}, "", "\"12,345\",abc", {{"12", "abc"}}}),
    CaseName);

// Values in blank mode.
INSTANTIATE_TEST_SUITE_P(
    BlankMode, ReaderCases,
    ::testing::Values(
        Case{"RunsOfBlanksSeparate", C3C3C3, "b", "  ab   12 \"x,", {{"ab", "12", "\"x,"}}},
        Case{"OverlongValue", C3C3, "B", "abcdef gh", {{"abc", "gh"}}},
        Case{"CommaIsData", C3C3, "b", "a,b c\r\nd e\r\n", {{"a,b", "c"}, {"d", "e"}}},
        Case{"LoneCrAndLf", C3C3, "b", "a b\rc d\ne f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}}),
    CaseName);

// Whole lines with their line ends in the buffer, which the line scans take:
// the short-line scan those with 64 bytes readable from their start, the
// portable scan the others.
INSTANTIATE_TEST_SUITE_P(
    ScannedLines, ReaderCases,
    ::testing::Values(
        Case{"EnclosureMode",
             C3C3,
             "",
             "\"a,b\",X\r\n"      // separator enclosed
             "  P , \"Q\"zz\r\n"  // blanks before values; bytes after the closing enclosure
             "\"abcdefg\",Y\n"    // an overlong enclosed value
             "R,S,T,U\r"          // surplus values
             ",\r\n"              // empty values
             "\"\",Z\r\n"         // an empty enclosed value
             "the last,line of the table\r\n",
             {{"a,b", "X"},
              {"P", "Q"},
              {"abc", "Y"},
              {"R", "S"},
              {"", ""},
              {"", "Z"},
              {"the", "lin"}}},
        Case{"BlankMode",
             C3C3C3,
             "b",
             "  ab   12 \"x,\r\n"  // runs of blanks; enclosure and comma are data
             "abcdef gh\n"         // an overlong value; a missing one
             "a b c d e\r"         // surplus values
             "\r\n"                // an empty line
             "the last line of the table\r\n",
             {{"ab", "12", "\"x,"},
              {"abc", "gh", ""},
              {"a", "b", "c"},
              {"", "", ""},
              {"the", "las", "lin"}}}),
    CaseName);

// Fields of width 0 stay empty, their values dropped; a table with no fields
// reads each line as an empty record.
INSTANTIATE_TEST_SUITE_P(
    OddLayouts, ReaderCases,
    ::testing::Values(
        Case{"ZeroWidthBareValue", {C(0), C(3)}, "", "abc,X\r\n", {{"", "X"}}},
        Case{"ZeroWidthEnclosedValue", {C(0), C(3)}, "", "\"a,b\",X\r\n", {{"", "X"}}},
        Case{"ZeroWidthInTheMiddle", {C(3), C(0), C(3)}, "", "A,zz,B\r\n", {{"A", "", "B"}}},
        Case{"ZeroWidthBlankMode", {C(3), C(0), C(3)}, "b", "A zz B\r\n", {{"A", "", "B"}}},
        Case{"ZeroWidthValueMakesTheLastLineARecord", {C(0), C(3)}, "", "abc", {{"", ""}}},
        Case{"NoFields", {}, "", "abc\r\n\r\nx,y", {{}, {}, {}}},
        Case{"NoFieldsEmptyFile", {}, "", "", {}},
        Case{"NoFieldsEndMarker",
             {},
             "",
             "a\r\n\x1a"
             "b\r\n",
             {{}}}),
    CaseName);

// A line longer than the whole I/O buffer, its value stored across refills
// or dropped across them, reads like a short one.
TEST(Reader, LinesLongerThanTheBuffer) {
  const std::uint32_t width = 2 * IO_BUFFER_SIZE + 10;
  const std::string fits(width, 'v');
  const std::string overlong = std::string(width, 'w') + std::string(IO_BUFFER_SIZE, 'x');
  struct {
    const char *name;
    std::string line, expected;
  } cases[] = {
      {"StoredAcrossRefills", fits, fits},
      {"EnclosedDroppedAcrossRefills", "\"" + overlong + ",\"", std::string(width, 'w')},
      {"BareDroppedAcrossRefills", overlong, std::string(width, 'w')},
  };
  OnEveryPath([&] {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      testsupport::ScratchDir dir;
      host::Table t;
      OpenBytes(t, dir, {C(width), C(3)}, c.line + ",X\r\n" + c.line + ",Y\r\nP,Q\r\n");
      EXPECT_EQ(ReadAll(t), (std::vector<Row>{{c.expected, "X"}, {c.expected, "Y"}, {"P", "Q"}}));
    }
  });
}

// A few short lines shifted byte by byte across the buffer's edge: every
// byte of them, CR and LF of a CR LF pair included, meets the edge once.
TEST(Reader, ShortLinesShiftedAcrossTheBufferEdge) {
  const std::string tail = "\"AB\",CD\r\nEF,\"GH\"\r\nIJ KL,M\rN,O";
  const std::vector<Row> expected = {
      {"lea", "d"}, {"AB", "CD"}, {"EF", "GH"}, {"IJ", "M"}, {"N", "O"}};
  OnEveryPath([&] {
    for (std::uint32_t lead = IO_BUFFER_SIZE - tail.size() - 4; lead <= IO_BUFFER_SIZE; ++lead) {
      SCOPED_TRACE(lead);
      testsupport::ScratchDir dir;
      host::Table t;
      std::string first = "lea" + std::string(lead - 5, 'x') + ",d";  // `lead` bytes before CR LF
      OpenBytes(t, dir, C3C3, first + "\r\n" + tail);
      EXPECT_EQ(ReadAll(t), expected);
    }
  });
}

// Every read asks for the whole buffer; with the table opened while host
// setting 1 was off and the setting on now, each read that delivered bytes
// is followed by one translation of the whole buffer; otherwise none.
TEST(Reader, TranslatesEachFreshBufferWhenTheSettingSaysSo) {
  struct {
    const char *name;
    bool atOpen, whileReading;
    std::uint32_t translations;
    char expected;
  } cases[] = {
      {"OffAtOpenOnNow", false, true, 2, '\x82'},  // 0xE9 from the file's set into the runtime's
      {"OnAtOpen", true, true, 0, '\xe9'},
      {"OffThroughout", false, false, 0, '\xe9'},
  };
  OnEveryPath([&] {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      testsupport::ScratchDir dir;
      host::Table t;
      brelom::SetSetting1(c.atOpen);
      OpenBytes(t, dir, {C(IO_BUFFER_SIZE), C(1)}, std::string(IO_BUFFER_SIZE, 'a') + ",\xe9\r\n");
      EXPECT_EQ(t.wa()->fOpenSetting, c.atOpen ? 1u : 0u);
      brelom::SetSetting1(c.whileReading);
      brelom::ClearRecords();
      ASSERT_EQ(t.GoTop(), 0);
      ASSERT_FALSE(t.Eof());
      EXPECT_EQ(FieldText(t, 1), std::string(1, c.expected));
      EXPECT_EQ(t.Skip(), 0);
      EXPECT_TRUE(t.Eof());

      std::uint32_t reads = 0, delivered = 0, translations = 0;
      for (const auto &call : brelom::Transfers()) {
        if (call.kind == brelom::TransferCall::READ) {
          ++reads;
          EXPECT_EQ(call.count, IO_BUFFER_SIZE);
          if (call.result != 0) ++delivered;
        }
        if (call.kind == brelom::TransferCall::TRANSLATE_IN) {
          ++translations;
          EXPECT_EQ(call.count, IO_BUFFER_SIZE);
        }
      }
      EXPECT_EQ(delivered, 2u);
      EXPECT_GE(reads, 3u);
      EXPECT_EQ(translations, c.translations);
      brelom::SetSetting1(false);
    }
  });
}

// A failed read (one answering more than the buffer holds) stops the
// reader at once: no further read is made, the table is at the end of its
// data, and failure 1110 is raised, whose answer the method that ran the
// reader returns.  The read fails at open, between lines, on the first
// read after a rewind, or in the middle of a line: inside a value being
// stored, inside one being dropped, and in the rest of a line being
// skipped after its last field.
TEST(Reader, FailedReadIsRaisedAndEndsTheData) {
  enum Method { OPEN, SKIP, GET, EOF_ };
  const std::string wide(IO_BUFFER_SIZE, 'v');
  struct {
    const char *name;
    Method method;
    std::string second;   // the second line of the file
    std::uint32_t skips;  // skips that succeed before the one whose read fails
  } cases[] = {
      {"Open", OPEN, "P,Q", 0},
      {"SkipBetweenLines", SKIP, "P,Q", 1},  // the second line is in the buffer already
      {"GetValueAfterRewind", GET, "P,Q", 0},
      {"EofAfterRewind", EOF_, "P,Q", 0},
      {"SkipInsideAStoredValue", SKIP, "P," + wide, 0},
      {"SkipInsideADroppedValue", SKIP, wide + ",Q", 0},
      {"SkipInsideTheRestOfALine", SKIP, "P,Q," + wide, 0},
  };
  OnEveryPath([&] {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      testsupport::ScratchDir dir;
      host::Table t;
      const std::string path =
          testsupport::WriteBytes(dir.File("t.txt"), "A,B\r\n" + c.second + "\r\n");
      ASSERT_EQ(t.Layout({C(3), C(IO_BUFFER_SIZE)}), 0);
      brelom::ResetFaults();
      std::uint64_t failing = 1;
      if (c.method == OPEN) brelom::FailAt(brelom::Service::READ, failing);
      VrgStatus status = t.Open(path);
      if (c.method != OPEN) {
        ASSERT_EQ(status, 0);
        failing = brelom::CallCount(brelom::Service::READ) + 1;
        brelom::FailAt(brelom::Service::READ, failing);
        if (c.method == SKIP) {
          for (std::uint32_t i = 0; i < c.skips; ++i) ASSERT_EQ(t.Skip(), 0);
          status = t.Skip();
        } else {
          ASSERT_EQ(t.GoTop(), 0);
          if (c.method == GET) {
            ValueCell cell{0x1234, 99};
            status = t.area().Call<MethodValue>(SLOT_GETVALUE, 0u, &cell);
            EXPECT_EQ(cell.ulValue, 0x1234u);
            EXPECT_EQ(cell.uiType, 99u);
          } else {
            std::uint32_t fEof = 0;
            status = t.area().Call<MethodFlag>(SLOT_EOF, &fEof);
            EXPECT_EQ(fEof, 1u);
          }
        }
      }
      EXPECT_EQ(brelom::CallCount(brelom::Service::READ), failing);  // none after the failed one
      EXPECT_EQ(status, host::ERROR_ANSWER);
      EXPECT_EQ(t.wa()->fEof, 1u);
      ASSERT_EQ(t.Raised().size(), 1u);
      const ErrorRecord &r = t.Raised()[0];
      EXPECT_STREQ(r.pszSubSystem, "VIRGA");
      EXPECT_EQ(r.ulSiteCode, SITE_READ);
      EXPECT_EQ(r.ulKindCode, KIND_READ);
      EXPECT_EQ(r.ulLevel, 2u);
      EXPECT_EQ(r.ulWord5, 1u);
      EXPECT_EQ(r.ulWord6, 1u);
      EXPECT_EQ(r.ulWord12, 1u);
      EXPECT_EQ(r.uiArgType, 0u);
      EXPECT_LE(t.ext()->ulBufferLen, t.ext()->ulBufferSize);
      brelom::ResetFaults();
      if (c.method == OPEN) t.Close();
    }
  });
}

// The switch over the paths is itself sound: under each path only its own
// scan takes lines (none under the states alone), the short-line scan
// taking the short lines and the portable one the longer ones.
TEST(ReaderPaths, EachPathReadsByItsOwnScan) {
  const std::string longLine(100, 'L');
  const std::string bytes = "A,B\r\nC,D\r\n" + longLine + ",E\r\n";
  struct Taken {
    std::uint32_t words, sse2;
  };
  auto taken = [] {
    return Taken{readerpaths::LinesTaken(readerpaths::WORDS),
                 readerpaths::LinesTaken(readerpaths::SSE2)};
  };
  for (readerpaths::Path path : readerpaths::Paths()) {
    SCOPED_TRACE(readerpaths::NameOf(path));
    readerpaths::Force(path);
    const Taken before = taken();
    testsupport::ScratchDir dir;
    host::Table t;
    OpenBytes(t, dir, {C(200), C(3)}, bytes);
    EXPECT_EQ(ReadAll(t), (std::vector<Row>{{"A", "B"}, {"C", "D"}, {longLine, "E"}}));
    const Taken after = taken();
    const std::uint32_t words = after.words - before.words, sse2 = after.sse2 - before.sse2;
    switch (path) {
      case readerpaths::STATES:
        EXPECT_EQ(words + sse2, 0u);
        break;
      case readerpaths::WORDS:
        EXPECT_EQ(words, 3u);
        EXPECT_EQ(sse2, 0u);
        break;
      case readerpaths::SSE2:
        EXPECT_EQ(words, 1u);
        EXPECT_EQ(sse2, 2u);
        break;
    }
  }
  readerpaths::Paths();  // the shipped reading again
}

}  // namespace
