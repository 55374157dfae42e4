// line_findings_test.cpp - the checker's findings: a table of lines and the findings
// on them, and its agreement with the driver: on every line it finds
// nothing on, the driver's record holds exactly the line's values.

#include "cli/lines/line_findings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "host/host.h"
#include "host/runtime_control.h"

namespace vrgcli {
namespace {

// Holds the line scanner to fixed expectations and to the driver's own reading. Each Case is
// turned into a RawLine with its rules and context, run through FindingsOf, and compared by kind
// and field. Smaller tests pin down SplitLine, HoldsLineValue and the open-enclosure state that
// one line hands to the next. The two random tests write lines to a temporary file, read them back
// through host::Table, and compare each record, or its absence, with the scan of the same bytes.
// They use fixed seeds and separate file names, so no test depends on another.
struct Case {
  const char *name;
  // A std::string rather than a char pointer because some lines contain NUL bytes, which a C
  // string would end at.
  std::string line;
  // Column list for ParseFieldSpec, each entry being name, type, width and decimals: N:N:6:2 is a
  // number six bytes wide with two decimals.
  const char *fields;
  // Zero selects blank mode, where runs of blanks separate the values, and quotes and commas are
  // ordinary data.
  unsigned char enclosure;
  // Order and number both count, since the vectors are compared whole. Field is a zero-based
  // column index, or -1 for a finding on the line as a whole, such as COUNT or DROPPED_LINE.
  std::vector<std::pair<FindingKind, int>> findings;  // kind, field
  // The same bytes can be judged differently by their ending: a line of two blanks is a record
  // before CRLF but a dropped line at the end of the file.
  LineEnd end = LineEnd::CRLF;
  // Number of bytes that follow the end marker. Zero with LineEnd::MARKER means the marker is the
  // last byte, which gives no finding.
  std::uint64_t afterMarker = 0;
  // Decides which bytes are valid characters: a lone E9 is an ENCODING finding in UTF-8 and clean
  // in latin1, while 81 is one in cp1252.
  Charset charset = Charset::UTF8;
  // Set for the first line only, the one place where EF BB BF counts as a byte order mark; on a
  // later line the same three bytes are data and fill a C:3 field without a cut.
  bool first = false;
};

using K = FindingKind;
using namespace std::string_literals;
// Columns 0 to 3 of most expectations below: characters of width 3, a number of width 6 with 2
// decimals, a date and a logical.
const char *const ABC = "A:C:3,N:N:6:2,D:D,L:L";

// Lines with NULs need the s suffix, or the literal would end at the first one. One mistake may
// give several findings: in "a",1,5,20240101,T the decimal comma makes five values for four
// columns, so 5 lands in the date, 20240101 in the logical, and COUNT follows with -1. Precision
// depends on the value and not on the digit count: 9007199254740992 is 2 to the 53rd and exact in
// a double, while 9007199254740993 is not. Width goes before decimals: 1234.567 has eight bytes
// for six and is CUT, 1.255 fits and is DECIMALS.
const Case CASES[] = {
    {"clean", R"("ab",1.50,20240229,T)", ABC, '"', {}},
    {"clean, unenclosed and padded", "ab , 1.5 ,20240229 , t ", ABC, '"', {}},
    {"blanks before a bare character value are dropped",
     "  ab,1,20240229,T",
     ABC,
     '"',
     {{K::LEADING_BLANKS, 0}}},
    {"NULs before a bare character value are dropped",
     "\0\0ab,1,20240229,T"s,
     ABC,
     '"',
     {{K::LEADING_BLANKS, 0}}},
    {"dropped blanks and a cut",
     " abcd,1,20240229,T",
     ABC,
     '"',
     {{K::LEADING_BLANKS, 0}, {K::CUT, 0}}},
    {"blanks before the enclosure are no data", R"(  "ab",1,20240229,T)", ABC, '"', {}},
    {"a value of blanks alone reads as blank", "   ,1,20240229,T", ABC, '"', {}},
    {"a value of NULs alone is dropped", " \0,1,20240229,T"s, ABC, '"', {{K::LEADING_BLANKS, 0}}},
    {"clean, empty values", R"("",,,)", ABC, '"', {}},
    {"enclosed number and date", R"("ab","1.5","20240229","T")", ABC, '"', {}},
    {"one value too many", R"("ab",1,20240101,T,x)", ABC, '"', {{K::COUNT, -1}}},
    {"a separator after the last value", R"("ab",1,20240101,T,)", ABC, '"', {{K::COUNT, -1}}},
    {"too few values", R"("ab",1)", ABC, '"', {{K::COUNT, -1}}},
    {"empty line", "", ABC, '"', {{K::COUNT, -1}}},
    {"character value cut", R"("abcd",1,20240101,T)", ABC, '"', {{K::CUT, 0}}},
    {"trailing blanks are no cut", R"("ab    ",1,20240101,T)", ABC, '"', {}},
    {"leading blanks inside the enclosure count",
     R"("  ab",1,20240101,T)",
     ABC,
     '"',
     {{K::CUT, 0}}},
    {"number cut", R"("a",1234.567,20240101,T)", ABC, '"', {{K::CUT, 1}}},
    {"not a number", R"("a",1e5,20240101,T)", ABC, '"', {{K::NUMBER, 1}}},
    {"more decimals than the field", R"("a",1.255,20240101,T)", ABC, '"', {{K::DECIMALS, 1}}},
    {"more digits than a number holds", "8967064880459163859", "N:N:25", '"', {{K::PRECISION, 0}}},
    {"more digits, rounded up to a longer number",
     "99999999999999999999",
     "N:N:25",
     '"',
     {{K::PRECISION, 0}}},
    {"more digits, negative", "-8967064880459163859", "N:N:25", '"', {{K::PRECISION, 0}}},
    {"more digits in the decimals",
     "0.10000000000000000001",
     "N:N:25:20",
     '"',
     {{K::PRECISION, 0}}},
    {"16 digits a number holds exactly", "9007199254740992", "N:N:25", '"', {}},
    {"16 digits it does not", "9007199254740993", "N:N:25", '"', {{K::PRECISION, 0}}},
    {"15 significant digits and zeros", "-123456789012345000000.000", "N:N:28:3", '"', {}},
    {"digits beyond the decimals, rounded alike",
     "1.0000000000000001",
     "N:N:25:2",
     '"',
     {{K::DECIMALS, 0}}},
    {"digits beyond the decimals, rounded otherwise",
     "2.67499999999999999",
     "N:N:25:2",
     '"',
     {{K::PRECISION, 0}}},
    {"a point and no decimals", R"("a",12.,20240101,T)", ABC, '"', {}},
    {"a comma as decimal point shifts",
     R"("a",1,5,20240101,T)",
     ABC,
     '"',
     {{K::DATE, 2}, {K::LOGICAL, 3}, {K::COUNT, -1}}},
    {"sign alone", R"("a",-,20240101,T)", ABC, '"', {{K::NUMBER, 1}}},
    {"a NUL the host's number ends at", "\"a\",\"\0\x31\",20240101,T"s, ABC, '"', {{K::NUMBER, 1}}},
    {"NULs after a number", "\"a\",1\0\0,20240101,T"s, ABC, '"', {}},
    {"ISO date", R"("a",1,2024-01-01,T)", ABC, '"', {{K::DATE, 2}}},
    {"no such day", R"("a",1,20230229,T)", ABC, '"', {{K::DATE, 2}}},
    {"a date with more after it", R"("a",1,20240101x,T)", ABC, '"', {{K::CUT, 2}}},
    {"logical word", R"("a",1,20240101,true)", ABC, '"', {{K::LOGICAL, 3}}},
    {"logical digit", R"("a",1,20240101,1)", ABC, '"', {{K::LOGICAL, 3}}},
    {"doubled enclosure", R"("a""",1,20240101,T)", ABC, '"', {{K::DOUBLED_ENCLOSURE, 0}}},
    {"bytes after the closing enclosure",
     R"("a" x,1,20240101,T)",
     ABC,
     '"',
     {{K::AFTER_ENCLOSURE, 0}}},
    {"blanks after the closing enclosure", R"("a"  ,1,20240101,T)", ABC, '"', {}},
    {"line ends inside the enclosure", R"("ab)", ABC, '"', {{K::BREAK_IN_ENCLOSURE, 0}}},
    {"end marker inside the enclosure",
     R"("ab)",
     ABC,
     '"',
     {{K::BREAK_IN_ENCLOSURE, 0}},
     LineEnd::MARKER},
    {"data after the end marker",
     R"("a",1,20240101,T)",
     ABC,
     '"',
     {{K::AFTER_END_MARKER, -1}},
     LineEnd::MARKER,
     12},
    {"a last end marker", R"("a",1,20240101,T)", ABC, '"', {}, LineEnd::MARKER, 0},
    {"a last line of an empty enclosure",
     R"("")",
     "A:C:3",
     '"',
     {{K::DROPPED_LINE, -1}},
     LineEnd::END_OF_FILE},
    {"a last line of blanks", "   ", "A:C:3", '"', {{K::DROPPED_LINE, -1}}, LineEnd::END_OF_FILE},
    {"a last line of bytes after an empty enclosure",
     R"("" x)",
     "A:C:3",
     '"',
     {{K::DROPPED_LINE, -1}},
     LineEnd::END_OF_FILE},
    {"a blank last line before the end marker",
     R"( "")",
     "A:C:3",
     '"',
     {{K::DROPPED_LINE, -1}, {K::AFTER_END_MARKER, -1}},
     LineEnd::MARKER,
     5},
    {"a last line of enclosed blanks is a record",
     R"("  ")",
     "A:C:3",
     '"',
     {},
     LineEnd::END_OF_FILE},
    {"a last line with a comma is a record", ",", "A:C:3,B:C:3", '"', {}, LineEnd::END_OF_FILE},
    {"a last line with a value is a record", "x", "A:C:3", '"', {}, LineEnd::END_OF_FILE},
    {"a blank last line in blank mode",
     "  ",
     "A:C:3",
     0,
     {{K::DROPPED_LINE, -1}},
     LineEnd::END_OF_FILE},
    {"a blank line before a line end is a record", "  ", "A:C:3", '"', {}},
    {"byte order mark",
     "\xEF\xBB\xBF\"a\",1,20240101,T",
     ABC,
     '"',
     {{K::BYTE_ORDER_MARK, 0}},
     LineEnd::CRLF,
     0,
     Charset::UTF8,
     true},
    {"a mark's bytes later are data",
     "\xEF\xBB\xBF,1,20240101,T",
     "A:C:3,N:N:6:2,D:D,L:L",
     '"',
     {}},
    {"not UTF-8", "\"\xE9\",1,20240101,T", ABC, '"', {{K::ENCODING, 0}}},
    {"the same byte in latin1",
     "\"\xE9\",1,20240101,T",
     ABC,
     '"',
     {},
     LineEnd::CRLF,
     0,
     Charset::LATIN1},
    {"no character of cp1252",
     "\"\x81\",1,20240101,T",
     ABC,
     '"',
     {{K::ENCODING, 0}},
     LineEnd::CRLF,
     0,
     Charset::CP1252},
    {"cut inside a character",
     "\"a\xC3\xA9\",1,20240101,T",
     "A:C:2,N:N:6:2,D:D,L:L",
     '"',
     {{K::SPLIT_CHARACTER, 0}}},
    {"cut between characters",
     "\"\xC3\xA9\xC3\xA9\",1,20240101,T",
     "A:C:2,N:N:6:2,D:D,L:L",
     '"',
     {{K::CUT, 0}}},
    {"blank mode clean, a run of blanks separates", "ab  1.5   20240101 T", ABC, 0, {}},
    {"blank mode, blanks that begin the line separate", "  ab 1.5", ABC, 0, {}},
    {"blank mode, NULs before a value", "ab \0cd"s, "A:C:3,B:C:3", 0, {{K::LEADING_BLANKS, 1}}},
    {"blank mode, fewer values", "ab 1.5", ABC, 0, {}},
    {"blank mode, more values", "ab 1.5 20240101 T x", ABC, 0, {{K::COUNT, -1}}},
    {"blank mode, quotes are data", "\"abc 1 20240101 T", ABC, 0, {{K::CUT, 0}}},
    {"other enclosure", "'ab',1,20240101,T", ABC, '\'', {}},
};

class LineFindingsTable : public testing::TestWithParam<Case> {};

// The context's second flag stays false, so each case is judged as a line that no earlier
// enclosure runs into. Continued lines have their own tests further down.
TEST_P(LineFindingsTable, FindsWhatTheCaseSays) {
  const Case &c = GetParam();
  const std::vector<FieldSpec> fields = ParseFieldSpec(c.fields);
  const Encoding encoding(c.charset);
  RawLine line;
  line.bytes = c.line;
  line.length = c.line.size();
  line.end = c.end;
  line.afterMarker = c.afterMarker;
  const LineFindings scan =
      FindingsOf(line, LineRules{fields, c.enclosure, encoding}, LineContext{c.first, false});
  std::vector<std::pair<FindingKind, int>> got;
  for (const Finding &f : scan.findings) got.emplace_back(f.kind, f.field);
  // Kind and reason of each finding, printed only on a mismatch, because the compared pairs show
  // just numbers.
  std::string messages;
  for (const Finding &f : scan.findings)
    messages += std::string(KindName(f.kind)) + ": " + f.why + "\n";
  EXPECT_EQ(got, c.findings) << messages;
}

INSTANTIATE_TEST_SUITE_P(Lines, LineFindingsTable, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case> &param) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, and the names must be unique. "not UTF-8" becomes
                           // not_UTF_8, so two cases whose names differ only in punctuation would
                           // collide.
                           std::string name;
                           for (const char *p = param.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// A split value carries two readings: text is what the writer meant, read is what the driver
// takes. For "a""b"x the text is a"bx, but read stops at the first inner quote and is just a.
TEST(LineFindings, SplitsAsTheWriterMeant) {
  const auto values = SplitLine(R"( "a""b"x , c,"")", '"');
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].text, "a\"bx");
  EXPECT_EQ(values[0].read, "a");
  EXPECT_TRUE(values[0].doubled);
  EXPECT_FALSE(values[0].doubledShifts);
  EXPECT_EQ(values[1].text, "c");
  EXPECT_EQ(values[2].text, "");
  // A comma follows the doubled quote inside this value, so a reader that ends the value at that
  // quote takes the comma for a separator and moves the later columns. In "a""b" no comma follows,
  // hence false above.
  EXPECT_TRUE(SplitLine(R"("a"",b",c)", '"')[0].doubledShifts);
  // In blank mode the blanks at either end and the double blank between add no empty values,
  // leaving x and y.
  EXPECT_EQ(SplitLine("  x  y ", 0).size(), 2u);
}

// The last word of check: a value the driver read against the line's bytes.
TEST(LineFindings, HoldsLineValueComparesWhatTheFieldMeans) {
  // Numbers are compared by value and not by spelling: " -.5" matches -0.5, "12." matches an
  // integer 12 even with two decimals in the field, and an empty value matches 0. A driver value
  // of 0.12 does not pass for .125, nor does the zero date for a real day.
  const std::vector<FieldSpec> f = ParseFieldSpec("C:C:4,N:N:6:2,D:D,L:L");
  EXPECT_TRUE(HoldsLineValue(f[0], "ab  ", host::Value::String("ab  ")));
  EXPECT_FALSE(HoldsLineValue(f[0], "ab", host::Value::String("a   ")));
  EXPECT_TRUE(HoldsLineValue(f[1], " -.5", host::Value::Float(-0.5)));
  EXPECT_TRUE(HoldsLineValue(f[1], "12.", host::Value::Long(12)));
  EXPECT_TRUE(HoldsLineValue(f[1], "", host::Value::Long(0)));
  EXPECT_FALSE(HoldsLineValue(f[1], ".125", host::Value::Float(0.12)));
  EXPECT_TRUE(HoldsLineValue(f[2], "20240229", host::Value::Date(20240229)));
  EXPECT_FALSE(HoldsLineValue(f[2], "20240229", host::Value::Date(0)));
  EXPECT_TRUE(HoldsLineValue(f[3], "y", host::Value::Logic(true)));
  EXPECT_FALSE(HoldsLineValue(f[3], "N", host::Value::Logic(true)));
}

TEST(LineFindings, ContinuedEnclosureIsOneFinding) {
  const std::vector<FieldSpec> fields = ParseFieldSpec("A:C:3,B:C:3");
  const Encoding encoding(Charset::UTF8);
  // The quote never closes, so the comma belongs to the value and the line ends inside it. The
  // last member is the byte length, 5 for "ab,c with its opening quote, and must agree with the
  // bytes.
  RawLine first{"\"ab,c", LineEnd::CRLF, 1, 5};
  const LineRules rules{fields, '"', encoding};
  const LineFindings a = FindingsOf(first, rules, {});
  EXPECT_TRUE(a.endsInsideEnclosure);
  RawLine second{"d\",x", LineEnd::CRLF, 2, 4};
  // The second flag says that the line starts inside an enclosure; the caller has to pass on
  // endsInsideEnclosure from the line before, as FindingsOf sees one line at a time.
  const LineFindings b = FindingsOf(second, rules, LineContext{false, true});
  // One finding stands for the whole continued line. Its field is -1, whereas the line that opens
  // the enclosure names the column, as field 0 in the table's cases.
  ASSERT_EQ(b.findings.size(), 1u);
  EXPECT_EQ(b.findings[0].kind, FindingKind::BREAK_IN_ENCLOSURE);
  EXPECT_EQ(b.findings[0].field, -1);
  EXPECT_FALSE(b.endsInsideEnclosure);
}

// A value open over several lines: each line inside it is named, up to the
// line that closes it, which may open the next.
TEST(LineFindings, EnclosureOpenOverLinesIsNamedOnEach) {
  const std::vector<FieldSpec> fields = ParseFieldSpec("A:C:3,B:C:3");
  const Encoding encoding(Charset::UTF8);
  const LineRules rules{fields, '"', encoding};
  struct Step {
    const char *bytes;
    bool endsInside;
  };
  // The empty line must be named too, although it has no bytes to look at. The fourth line closes
  // one value and opens another, so it still ends inside; only g" leaves the enclosure closed.
  const Step steps[] = {
      {"\"ab", true}, {"", true}, {"c,d", true}, {"e\",\"f", true}, {"g\"", false}};
  bool continues = false;
  for (const Step &step : steps) {
    const RawLine line{step.bytes, LineEnd::CRLF, 2, std::strlen(step.bytes)};
    const LineFindings scan = FindingsOf(line, rules, LineContext{false, continues});
    // An assertion that stops the test, since the next line reads findings[0].
    ASSERT_EQ(scan.findings.size(), 1u) << step.bytes;
    EXPECT_EQ(scan.findings[0].kind, FindingKind::BREAK_IN_ENCLOSURE) << step.bytes;
    EXPECT_EQ(scan.endsInsideEnclosure, step.endsInside) << step.bytes;
    // Hands the scanner's own answer to the next step, so a wrong state shows up in the lines
    // after it as well.
    continues = scan.endsInsideEnclosure;
  }
}

// Random last lines, with no line end before the end of the file or an end
// marker: the scanner names a dropped line exactly where the driver reads
// no record from it.
TEST(LineFindings, NamesTheLastLinesTheDriverDrops) {
  // An array without a terminator, so sizeof is exactly the number of choices, the NUL among them.
  // Blank and double quote appear twice to be drawn twice as often.
  const char alphabet[] = {'a', ' ', ' ', ',', '"', '"', '\0', '1', '\''};
  const std::vector<FieldSpec> fields = ParseFieldSpec("A:C:1,B:C:2");
  const Encoding encoding(Charset::UTF8);
  // The process id keeps test runs that go on at the same time from writing to the same file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("line_scan_last_" + std::to_string(getpid()) + ".vrg");
  // With a fixed seed mt19937 gives the same numbers on every platform, so a failing line comes
  // back on each run and the counts at the end are stable.
  std::mt19937 random(7);
  int dropped = 0, kept = 0;
  for (unsigned char enclosure : {static_cast<unsigned char>('"'), static_cast<unsigned char>(0)}) {
    for (const LineEnd end : {LineEnd::END_OF_FILE, LineEnd::MARKER}) {
      for (int i = 0; i < 150; ++i) {
        std::string line;
        // One to five bytes, never none: with nothing after the first CRLF there would be no last
        // line to judge.
        const int n = 1 + static_cast<int>(random() % 5);
        for (int k = 0; k < n; ++k) line += alphabet[random() % sizeof alphabet];
        {
          // The inner block closes the stream, so the bytes are on file before the driver opens
          // it. Binary mode keeps CRLF, NUL and the 1A marker as written.
          std::ofstream out(file, std::ios::binary);
          // The leading x line is a certain record, which makes the random line the second one and
          // puts it where a single Skip arrives.
          out << "x\r\n" << line << (end == LineEnd::MARKER ? "\x1A" : "");
        }
        host::Table table;
        std::vector<host::Field> hostFields;
        for (const FieldSpec &f : fields) hostFields.push_back(f.HostField());
        ASSERT_EQ(table.Layout(hostFields), 0u);
        ASSERT_EQ(table.Open(file.string()), 0u);
        ASSERT_EQ(table.SetEnclosure(enclosure ? "\"" : ""), 0u);
        ASSERT_EQ(table.GoTop(), 0u);
        ASSERT_EQ(table.Skip(), 0u);
        // After the Skip, end of file means that the driver made no record of the random line;
        // otherwise it stands on that record.
        const bool noRecord = table.Eof();
        ASSERT_EQ(table.Close(), 0u);
        const RawLine raw{line, end, 2, line.size()};
        bool named = false;
        for (const Finding &f :
             FindingsOf(raw, LineRules{fields, enclosure, encoding}, {}).findings)
          named = named || f.kind == FindingKind::DROPPED_LINE;
        EXPECT_EQ(named, noRecord) << "mode " << int(enclosure) << " line [" << line << "]";
        // The conditional picks the counter itself, so exactly one of the two goes up for each
        // line.
        ++(noRecord ? dropped : kept);
      }
    }
  }
  std::filesystem::remove(file);
  // Of 600 lines, more than 50 must fall on each side; otherwise a scanner that always gives the
  // same answer could pass almost unnoticed.
  EXPECT_GT(dropped, 50);
  EXPECT_GT(kept, 50);
}

// Random lines over the bytes that steer the reader, read by the driver:
// wherever the scanner finds nothing, every field holds the line's value,
// and so does every field it names nothing on where the others stay in place.
TEST(LineFindings, AgreesWithTheDriverOnLinesWithoutFindings) {
  // Separators, both quotes, a NUL, number and logical characters, and the two bytes of a UTF-8 é,
  // which random order often leaves as invalid halves. Repeated entries are drawn more often.
  const char alphabet[] = {'a', 'b', ' ', ' ', ',', ',',    '"',    '"', '\0', '1',
                           '2', '.', '-', 'T', 'n', '\xC3', '\xA9', '0', '9',  '\''};
  const char *const layouts[] = {"A:C:3,N:N:6:2,D:D,L:L", "A:C:1,B:C:5,N:N:3", "N:N:4,A:C:2",
                                 "D:D,A:C:8"};
  std::mt19937 random(13);
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("line_scan_agree_" + std::to_string(getpid()) + ".vrg");
  const Encoding encoding(Charset::UTF8);
  std::size_t clean = 0, inPlace = 0;
  for (const char *spec : layouts) {
    for (unsigned char enclosure :
         {static_cast<unsigned char>('"'), static_cast<unsigned char>(0)}) {
      const std::vector<FieldSpec> fields = ParseFieldSpec(spec);
      std::vector<std::string> lines;
      for (int i = 0; i < 400; ++i) {
        std::string line;
        const int n = static_cast<int>(random() % 24);
        for (int k = 0; k < n; ++k) line += alphabet[random() % sizeof alphabet];
        // About a third of the lines are replaced by fitting values. They are not clean in every
        // layout: ab is too long for A:C:1, but B and N can still be compared there.
        if (random() % 3 == 0) {
          // Well-formed values now and then, so that clean lines are many.
          line.clear();
          for (std::size_t f = 0; f < fields.size(); ++f) {
            // The separator follows the mode, and so does the quoting below, because in blank mode
            // quotes would become part of the value.
            if (f) line += enclosure ? ',' : ' ';
            const char kind = fields[f].kind;
            if (kind == 'C') line += enclosure ? "\"ab\"" : "ab";
            if (kind == 'N') line += random() % 2 ? "-1.5" : "12";
            if (kind == 'D') line += "20240229";
            if (kind == 'L') line += "y";
          }
        }
        lines.push_back(line);
      }
      {
        // All 400 lines of one layout and mode go into one file, which is rewritten for the next
        // combination.
        std::ofstream out(file, std::ios::binary);
        for (const std::string &l : lines) out << l << "\r\n";
      }
      host::Table table;
      std::vector<host::Field> hostFields;
      for (const FieldSpec &f : fields) hostFields.push_back(f.HostField());
      ASSERT_EQ(table.Layout(hostFields), 0u);
      ASSERT_EQ(table.Open(file.string()), 0u);
      ASSERT_EQ(table.SetEnclosure(enclosure ? std::string(1, static_cast<char>(enclosure)) : ""),
                0u);
      ASSERT_EQ(table.GoTop(), 0u);
      const LineRules rules{fields, enclosure, encoding};
      for (const std::string &l : lines) {
        // Record and line advance together, so every line ended by CRLF has to be a record, even
        // an empty one.
        ASSERT_FALSE(table.Eof());
        RawLine raw{l, LineEnd::CRLF, 2, l.size()};
        const LineFindings scan = FindingsOf(raw, rules, {});
        clean += scan.findings.empty();
        // Where a finding moves values to other columns, the comparison by index means nothing,
        // and the line is passed over.
        if (OthersStayInPlace(scan)) {
          ++inPlace;
          for (std::size_t f = 0; f < fields.size(); ++f) {
            // A field with a finding of its own may well differ from the line, so only the unnamed
            // ones are held to it.
            if (Named(scan, static_cast<int>(f))) continue;
            host::Value v;
            ASSERT_EQ(table.Get(static_cast<std::uint32_t>(f), v), 0u);
            // A line may have fewer values than fields, which is no finding in blank mode. The
            // missing ones are compared as empty, so a number must then read as 0.
            const std::string_view read = f < scan.values.size() ? scan.values[f].read : "";
            EXPECT_TRUE(HoldsLineValue(fields[f], read, v))
                << spec << " mode " << int(enclosure) << " line [" << l << "] field " << f;
          }
        }
        // Runs for each line, compared or not; skipping it once would set every later line against
        // the wrong record.
        ASSERT_EQ(table.Skip(), 0u);
      }
      // The CRLF after the last line must not produce a further record.
      EXPECT_TRUE(table.Eof());
      ASSERT_EQ(table.Close(), 0u);
    }
  }
  std::filesystem::remove(file);
  // Out of 3200 lines in eight combinations. Without these floors, a scanner that named something
  // on every line would pass with nothing compared.
  EXPECT_GT(clean, 600u);  // the property was put to the test
  EXPECT_GT(inPlace, 900u);
}

}  // namespace
}  // namespace vrgcli
