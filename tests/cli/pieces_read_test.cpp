// pieces_read_test.cpp - read, info and stat with their table in pieces
// give what one process gives, byte for byte: the records in every form,
// the notes, the errors and the exit status, over tables cut at every
// awkward place (CR LF, a lone CR, an end marker with bytes after it, a
// line longer than the driver's buffer, a byte order mark before a header
// line, a number printed rounded in two pieces, a value sql refuses).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/cli/pieces_support.h"

namespace {

namespace fs = std::filesystem;

const char *const SPEC = "NAME:C:5000,CITY:C:12,AMOUNT:N:22:2,VISITS:N:4,DUE:D,PAID:L";

// Records with every line end, a long name, two numbers of 18 digits far
// apart and a name that is no UTF-8 (sql refuses it).
std::string Records() {
  return "\"Smith, John\",Boston,1250.50,12,20240115,T\r\n"
         "Lee,Seattle,123456789012345678.25,0,,\n"
         "\"O'Brien\",,99,3,20231201,F\r"
         "\"" +
         std::string(4500, 'x') +
         "\",Rome,1,1,20200229,T\r\n"
         "Ann,Oslo,,,,\r\n"
         "Bo,Lima,-7.5,2,19991231,F\n"
         "Cy,Kyiv,987654321098765432.75,5,20000101,T\r\n"
         "caf\xe9"
         ",Nice,3,3,20010101,F\r\n"
         "Di,Pisa,4,4,20020202,T\r\n"
         "Ed,Bern,5,5,20030303,F\r\n";
}

class PiecesRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ =
        (fs::temp_directory_path() / ("vrg_pieces_read_" + std::to_string(getpid()))).string();
    fs::create_directories(folder_);
    Write("mixed.vrg", Records());
    Write("marker.vrg", Records() + "Zed,Ulm,1,1,,\r\n\x1a" + "After,Ulm,2,2,,\r\n");
    Write("marker_end.vrg", Records() + "\x1a");
    std::string many;
    for (int i = 0; i < 1500; ++i)
      many += "name" + std::to_string(i) + ",city" + std::to_string(i % 7) + "," +
              std::to_string(i) + ".5," + std::to_string(i % 100) + ",20240101,T\r\n";
    Write("many.vrg", many + "caf\xe9" + ",Nice,3,3,20010101,F\r\n" + many);
    Write("titled.csv",
          "\xef\xbb\xbf"
          "a title line\r\nNAME,CITY,AMOUNT,VISITS,DUE,PAID\r\n" +
              Records());
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }
  static void Write(const std::string &name, const std::string &bytes) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
  }
  static void Same(std::vector<std::string> args, const std::string &writes = "") {
    pieces::ExpectSameAsOneProcess(folder_, args, "", writes);
  }
  static std::string folder_;
};

std::string PiecesRead::folder_;

// One table and form a test, so that they run side by side.
class PiecesReadForms
    : public PiecesRead,
      public ::testing::WithParamInterface<std::tuple<const char *, const char *>> {};

TEST_P(PiecesReadForms, WithAndWithoutOffsetLimitSelectAndCount) {
  const auto [table, format] = GetParam();
  const std::vector<std::vector<std::string>> variants = {{},
                                                          {"--offset", "3"},
                                                          {"-n", "4"},
                                                          {"--offset", "2", "-n", "5"},
                                                          {"--select", "CITY,AMOUNT"}};
  for (const auto &variant : variants) {
    std::vector<std::string> args{"read", table, "--fields", SPEC, "--format", format};
    args.insert(args.end(), variant.begin(), variant.end());
    Same(args);
  }
  if (std::string(format) == "csv") {
    Same({"read", table, "--fields", SPEC, "--count"});
    Same({"read", table, "--fields", SPEC, "--count", "--offset", "2", "-n", "5"});
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, PiecesReadForms,
                         ::testing::Combine(::testing::Values("mixed.vrg", "marker.vrg",
                                                              "marker_end.vrg"),
                                            ::testing::Values("table", "csv", "json", "sql")),
                         [](const auto &param) {
                           const std::string table = std::get<0>(param.param);
                           return table.substr(0, table.find('.')) + "_" + std::get<1>(param.param);
                         });

TEST_F(PiecesRead, LeadingLinesAndAMarkBeforeTheHeader) {
  for (const char *format : {"csv", "sql"}) {
    Same({"read", "titled.csv", "--fields", SPEC, "--skip", "1", "--header", "--format", format});
    Same({"read", "titled.csv", "--fields", SPEC, "--skip", "1", "--header", "--offset", "4",
          "--format", format});
  }
  Same({"read", "mixed.vrg", "--fields", SPEC, "--skip", "2", "--format", "json"});
}

// Past a block of output, a failure leaves on standard output what one
// process had written out of its buffer: the blocks before it, cut at the
// same line.
TEST_F(PiecesRead, AFailureAfterBlocksOfOutput) {
  Same({"read", "many.vrg", "--fields", SPEC, "--format", "sql"});
}

TEST_F(PiecesRead, OutputToAFile) {
  Same({"read", "mixed.vrg", "--fields", SPEC, "--format", "csv", "-o", "out.csv"}, "out.csv");
  Same({"read", "mixed.vrg", "--fields", SPEC, "--format", "sql", "-o", "out.sql"}, "out.sql");
}

// Standard input is read through a copy of its own, which splits as a
// file does.
TEST_F(PiecesRead, StandardInput) {
  pieces::ExpectSameAsOneProcess(folder_, {"read", "-", "--fields", SPEC, "--format", "csv"},
                                 folder_ + "/marker.vrg");
}

class PiecesInfoAndStat : public PiecesRead, public ::testing::WithParamInterface<const char *> {};

TEST_P(PiecesInfoAndStat, CountAndFigures) {
  Same({"info", GetParam(), "--fields", SPEC});
  Same({"stat", GetParam(), "--fields", SPEC});
  Same({"stat", GetParam(), "--fields", SPEC, "--format", "json"});
}

INSTANTIATE_TEST_SUITE_P(Tables, PiecesInfoAndStat,
                         ::testing::Values("mixed.vrg", "marker.vrg", "marker_end.vrg"),
                         [](const auto &param) {
                           const std::string table = param.param;
                           return table.substr(0, table.find('.'));
                         });

TEST_F(PiecesRead, InfoAndStatAfterLeadingLines) {
  Same({"info", "titled.csv", "--fields", SPEC, "--skip", "1", "--header"});
  Same({"stat", "titled.csv", "--fields", SPEC, "--skip", "1", "--header"});
}

}  // namespace
