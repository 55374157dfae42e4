// pieces_write_test.cpp - `vrg write` in pieces writes the table one
// process writes, byte for byte, and says what it says: inputs cut at
// every awkward place (quoted values with separators and doubled quotes,
// CR LF, CR alone and LF line ends, a byte order mark, the lines --skip
// passes, a header row, JSON lines), and records refused in a middle
// piece, which leave the table that was there as it was.

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/pieces_support.h"

namespace {

struct Input {
  const char *name;
  std::vector<std::string> args;  // after `write t.vrg`
  std::string text;
  std::string spec = "";  // a layout file l.spec, when given
};

// `rows` CSV rows of a name (quoted with a separator and doubled quotes
// every few rows), a city, an amount, a count, a date and a logical,
// ended by `end` and separated by `sep`.
std::string Rows(int rows, const std::string &end, char sep = ',') {
  std::string s;
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    std::string name = i % 5 == 0    ? "\"Smith" + std::string(1, sep) + " \"\"J\"\" " + n + "\""
                       : i % 7 == 0  ? "\"\""
                       : i % 11 == 0 ? ""
                                     : "Name " + n;
    s += name + sep + "City" + std::to_string(i % 13) + sep + std::to_string(i * 37 % 1000) + "." +
         std::to_string(i % 100) + sep + n + sep + "2021-03-" + std::to_string(10 + i % 19) + sep +
         (i % 2 ? "T" : "f") + end;
  }
  return s;
}

const std::vector<std::string> FIELDS{"--fields", "NAME:C:24,CITY:C:8,AMT:N:9:2,N:N:6,D:D,OK:L",
                                      "--enclosure", "'"};
std::vector<std::string> With(std::vector<std::string> more) {
  std::vector<std::string> all = FIELDS;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}
const std::string HEADER = "NAME,CITY,AMT,N,D,OK";

std::string Json(int rows, const std::string &end) {
  std::string s;
  for (int i = 0; i < rows; ++i) {
    if (i % 9 == 4) s += "   " + end;  // blank lines are skipped
    s += "{\"name\": \"J \\\"" + std::to_string(i) + "\\\"\", \"n\": " + std::to_string(i) +
         ", \"Ok\": " + (i % 3 ? "true" : "null") + "}" + end;
  }
  return s;
}

const std::vector<Input> &Inputs() {
  static const std::vector<Input> inputs{
      {"CrLfHeader", With({}), HEADER + "\r\n" + Rows(150, "\r\n")},
      {"LfWithEmptyLines", With({}), HEADER + "\n\n" + Rows(80, "\n") + "\n\n" + Rows(70, "\n")},
      {"CrAlone", With({}), HEADER + "\r" + Rows(150, "\r")},
      {"MixedEndsNoLastEnd", With({}),
       HEADER + "\r\n" + Rows(60, "\r") + Rows(60, "\n") + Rows(30, "\r\n") + "Last,,,,,"},
      {"ByteOrderMark", With({}), "\xEF\xBB\xBF" + HEADER + "\r\n" + Rows(150, "\r\n")},
      {"SkipAndColumnsReordered",
       {"-f", "@l.spec"},
       "a title line, with \"a quote\r\nand another\n" + std::string("OK,N,D,AMT,CITY,NAME\n") +
           [] {
             std::string s;
             for (int i = 0; i < 200; ++i)
               s += std::string(i % 2 ? "t" : "F") + "," + std::to_string(i) + ",2020-01-0" +
                    std::to_string(1 + i % 9) + "," + std::to_string(i % 50) + ".5,C" +
                    std::to_string(i) + ",\"N, " + std::to_string(i) + "\"\n";
             return s;
           }(),
       "--skip 2\n--enclosure '\nNAME:C:24\nCITY:C:8\nAMT:N:9:2\nN:N:6\nD:D\nOK:L\n"},
      {"NoHeader", With({"--no-header"}), Rows(150, "\n")},
      {"Tab", With({"-t"}), "NAME\tCITY\tAMT\tN\tD\tOK\n" + Rows(150, "\n", '\t')},
      {"Semicolon", With({"-d", ";"}), "NAME;CITY;AMT;N;D;OK\r\n" + Rows(150, "\r\n", ';')},
      {"JsonLines",
       {"--fields", "NAME:C:12,N:N:5,OK:L", "--format", "json", "--enclosure", "'"},
       Json(200, "\n") + Json(30, "\r\n") + Json(20, "\r")},
      {"JsonByteOrderMark",
       {"--fields", "NAME:C:12,N:N:5,OK:L", "--format", "json", "--enclosure", "'"},
       "\xEF\xBB\xBF" + Json(150, "\n")},
      {"Empty", With({}), HEADER + "\n" + std::string(5000, '\n')},
  };
  return inputs;
}

// Records refused in a middle piece: a value too long for its field, a
// number too large, a line break a table line cannot hold, malformed CSV,
// an unknown key.  The error is the one process's, and so is the table:
// the one there before.
const std::vector<Input> &Refused() {
  static const std::vector<Input> inputs{
      {"ValueTooLong", With({}),
       HEADER + "\r\n" + Rows(90, "\r\n") + "\"" + std::string(30, 'x') + "\",,,,,\r\n" +
           Rows(60, "\r\n")},
      {"NumberTooLarge", With({}),
       HEADER + "\n" + Rows(90, "\n") + "a,b,123456789.5,1,,\n" + Rows(60, "\n")},
      {"QuotedLineBreak", With({}),
       HEADER + "\r\n" + Rows(90, "\r\n") + "\"two\r\nlines, \"\"quoted\"\"\",,,,,\r\n" +
           Rows(60, "\r\n")},
      {"QuoteInPlainCell", With({}),
       HEADER + "\n" + Rows(90, "\n") + "a\"b,,,,,\n" + Rows(60, "\n")},
      {"JsonUnknownKey",
       {"--fields", "NAME:C:12,N:N:5,OK:L", "--format", "json", "--enclosure", "'"},
       Json(120, "\n") + "{\"nope\": 1}\n" + Json(60, "\n")},
  };
  return inputs;
}

class WriteInPieces : public ::testing::TestWithParam<Input> {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vrg-pieces-write-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    std::ofstream(folder_ + "/in.txt", std::ios::binary) << GetParam().text;
    if (!GetParam().spec.empty()) std::ofstream(folder_ + "/l.spec") << GetParam().spec;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
  std::vector<std::string> Args() const {
    std::vector<std::string> args{"write", "t.vrg"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    return args;
  }
  std::string folder_;
};

using WriteRefused = WriteInPieces;

TEST_P(WriteInPieces, WritesTheTableOneProcessWrites) {
  const pieces::Outcome one = pieces::Run(folder_, Args(), 1, 0, folder_ + "/in.txt", "t.vrg");
  ASSERT_EQ(one.status, 0) << one.err;
  pieces::ExpectSameAsOneProcess(folder_, Args(), folder_ + "/in.txt", "t.vrg");
}

TEST_P(WriteRefused, SaysTheSameErrorAndLeavesTheTableAsItWas) {
  const std::string before = "an old table\r\n\x1A";
  const std::string table = folder_ + "/t.vrg";
  std::ofstream(table, std::ios::binary) << before;
  const pieces::Outcome one = pieces::Run(folder_, Args(), 1, 0, folder_ + "/in.txt");
  ASSERT_EQ(one.status, 1) << one.err;
  pieces::ExpectSameAsOneProcess(folder_, Args(), folder_ + "/in.txt");
  for (unsigned long chunk : {1ul, 300ul}) {
    pieces::Run(folder_, Args(), 4, chunk, folder_ + "/in.txt");
    EXPECT_EQ(pieces::Slurp(table), before) << "pieces of " << chunk;
  }
}

std::string NameOf(const ::testing::TestParamInfo<Input> &info) {
  return info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Inputs, WriteInPieces, ::testing::ValuesIn(Inputs()), NameOf);
INSTANTIATE_TEST_SUITE_P(Inputs, WriteRefused, ::testing::ValuesIn(Refused()), NameOf);

TEST(WriteJobs, AreOneOrMore) {
  for (const char *jobs : {"0", "-1", "x"}) {
    const std::string command = std::string(VRG_CLI_PATH) +
                                " write /tmp/vrg-jobs-never.vrg --fields A:C:1 -j " + jobs +
                                " </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "-j " << jobs;
  }
}

}  // namespace
