// pieces_check_test.cpp - `vrg check` in pieces says what one process
// says, byte for byte, and exits as it does, in text and in JSON: tables
// cut at every awkward place (CR LF, a CR alone, an end marker with bytes
// after it, a line longer than a piece, a byte order mark before a header,
// --skip over a line that reads as a record, a last line the reader drops)
// with findings of several kinds near the cuts, and values enclosed over
// several lines, which a cut may fall inside.

#include <stdlib.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/pieces_support.h"

namespace {

struct Table {
  const char *name;
  std::vector<std::string> args;  // after `check t.txt`
  std::string text;
};
void PrintTo(const Table &table, std::ostream *out) {
  *out << table.name;
}

// `rows` lines of ID,NAME,AMT,D,OK ended by `end`, with a finding every
// few lines: a name too long, a number that is none, too many decimals, a
// date that is none, a logical that is none, a value too many, a doubled
// enclosure, blanks before a name.
std::string Rows(int rows, const std::string &end) {
  std::string s;
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    std::string name = "N" + n, amt = std::to_string(i % 90) + ".5", date = "20210310",
                ok = i % 2 ? "T" : "f", more;
    switch (i % 11) {
      case 1:
        name = "a name far too long " + n;
        break;
      case 3:
        amt = "12x";
        break;
      case 4:
        amt = "1.255";
        break;
      case 6:
        date = "20210231";
        break;
      case 7:
        ok = "maybe";
        break;
      case 8:
        more = ",extra";
        break;
      case 9:
        name = "\"a\"\"b\"";
        break;
      case 10:
        name = "   lead";
        break;
    }
    s += n + "," + name + "," + amt + "," + date + "," + ok + more + end;
  }
  return s;
}

const std::vector<std::string> FIELDS{"--fields", "ID:N:4,NAME:C:8,AMT:N:6:2,D:D,OK:L"};
std::vector<std::string> With(std::vector<std::string> more) {
  std::vector<std::string> all = FIELDS;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}
const std::string HEADER = "ID,NAME,AMT,D,OK";

const std::vector<Table> &Tables() {
  static const std::vector<Table> tables{
      {"CrLfHeader", With({"--header"}), HEADER + "\r\n" + Rows(60, "\r\n")},
      {"CrAloneAndMixed", With({"--no-header"}),
       Rows(30, "\r") + Rows(20, "\n") + Rows(20, "\r\n")},
      {"EndMarkerWithBytesAfter", With({"--no-header"}),
       Rows(40, "\r\n") + "\x1A" + Rows(20, "\r\n")},
      {"EndMarkerInsideALine", With({"--no-header"}),
       Rows(40, "\n") + "7,abc\x1A,1\n" + Rows(5, "\n")},
      {"LongLine", With({"--no-header"}),
       Rows(20, "\n") + "5," + std::string(5000, 'x') + ",1,20200101,T\n" + Rows(20, "\n")},
      {"ByteOrderMarkHeader", With({"--header"}), "\xEF\xBB\xBF" + HEADER + "\n" + Rows(40, "\n")},
      {"ByteOrderMarkNoHeader", With({"--no-header"}), "\xEF\xBB\xBF" + Rows(40, "\n")},
      {"SkipOverARecord", With({"--skip", "3", "--header"}),
       "a title\n1,N1,2.5,20210310,T\n\n" + HEADER + "\n" + Rows(40, "\n")},
      {"EnclosedOverLines", With({"--no-header"}),
       Rows(10, "\n") + "1,\"two\nlines\",1,20200101,T\n" + Rows(5, "\n") +
           "2,\"three\r\nlines, \"\"q\"\"\r\nend\",1,20200101,F\r\n" +
           "3,\"open\nno close\nat all\n" + Rows(10, "\n") + "4,\"a\"\"\n\"\"b\",2\n" +
           Rows(10, "\n")},
      {"BlankLastLineDropped", With({"--no-header"}), Rows(30, "\n") + "\n   "},
      {"NoFindings",
       {"--fields", "ID:N:4,NAME:C:8", "--no-header"},
       [] {
         std::string s;
         for (int i = 0; i < 80; ++i) s += std::to_string(i) + ",n" + std::to_string(i) + "\n";
         return s;
       }()},
  };
  return tables;
}

class CheckInPieces : public ::testing::TestWithParam<Table> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vrg-pieces-check-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    std::ofstream(folder_ + "/t.txt", std::ios::binary) << GetParam().text;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  std::string folder_;
};

TEST_P(CheckInPieces, SaysWhatOneProcessSays) {
  for (const char *format : {"table", "json"}) {
    std::vector<std::string> args{"check", "t.txt", "--format", format};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const pieces::Outcome one = pieces::Run(folder_, args, 1, 0);
    ASSERT_TRUE(one.status == 0 || one.status == 1) << one.err;
    pieces::ExpectSameAsOneProcess(folder_, args);
  }
}

std::string NameOf(const ::testing::TestParamInfo<Table> &info) {
  return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Tables, CheckInPieces, ::testing::ValuesIn(Tables()), NameOf);

}  // namespace
