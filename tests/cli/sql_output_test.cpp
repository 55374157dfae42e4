// sql_output_test.cpp - the rules of --format sql that no table of the
// command line reaches: the column type of every width at its limits, and
// fields whose names differ only in case (a layout never names two fields
// so, but SQLite would take them for one column) refused before anything
// is printed.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "cli/output/record_output.h"

namespace {

using vrgcli::FieldSpec;

// A file of its own for the output, closed and removed however the test
// ends.
struct OutputFile {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vrg_sql_output_" + std::to_string(getpid()) + ".sql"))
                               .string();
  std::FILE *file = std::fopen(path.c_str(), "w+b");
  ~OutputFile() {
    if (file) std::fclose(file);
    std::remove(path.c_str());
  }
};

// What the sql form prints of `fields` and no record.
std::string CreateTable(const std::vector<FieldSpec> &fields) {
  OutputFile output_file;
  std::FILE *file = output_file.file;
  EXPECT_NE(file, nullptr);
  std::string text;
  {
    vrgcli::CheckedOutput out(file, "sql");
    auto output = vrgcli::MakeRecordOutput("sql", fields, out, false, "t.vrg", "t.vrg", "");
    output->Begin();
    output->End();
    output->Flush();
  }
  std::fflush(file);
  std::rewind(file);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

TEST(SqlOutput, ColumnTypesAtTheirLimits) {
  const struct {
    FieldSpec field;
    const char *type;
  } cases[] = {
      {{"A", 'N', 1, 0}, "INTEGER"},        {{"A", 'N', 9, 0}, "INTEGER"},
      {{"A", 'N', 10, 0}, "BIGINT"},        {{"A", 'N', 18, 0}, "BIGINT"},
      {{"A", 'N', 19, 0}, "NUMERIC(19,0)"}, {{"A", 'N', 4, 2}, "NUMERIC(4,2)"},
      {{"A", 'N', 3, 3}, "NUMERIC(4,3)"},   {{"A", 'C', 1, 0}, "VARCHAR(1)"},
      {{"A", 'C', 254, 0}, "VARCHAR(254)"}, {{"A", 'D', 8, 0}, "DATE"},
      {{"A", 'L', 1, 0}, "BOOLEAN"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(CreateTable({c.field}),
              std::string("CREATE TABLE \"t\" (\n  \"A\" ") + c.type + "\n);\n")
        << c.field.kind << c.field.width << "." << c.field.decimals;
  }
}

TEST(SqlOutput, NamesThatDifferOnlyInCaseAreRefused) {
  try {
    CreateTable({{"Amount", 'N', 5, 0}, {"CITY", 'C', 5, 0}, {"AMOUNT", 'N', 5, 0}});
    FAIL() << "no error";
  } catch (const vrgcli::UsageError &e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("Amount and AMOUNT differ only in case"), std::string::npos) << message;
  }
}

}  // namespace
