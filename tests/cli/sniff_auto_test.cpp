// sniff_auto_test.cpp - `--fields auto` sniffs with the command line's
// --no-header: line 1 is then data, counted in the widths, and the fields
// are FIELDn; without it the same file's line 1 names them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/layout/layout.h"

namespace vrgcli {
namespace {

TEST(SniffAuto, NoHeaderReachesTheSniff) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("vrg-sniff-auto-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".csv");
  std::ofstream(path, std::ios::binary) << "Alice,Boston\nBob,Leeds\n";
  LayoutArguments arguments;
  arguments.fields = "auto";
  const ResolvedLayout named = ResolveLayout(arguments, path.string());
  arguments.noHeader = true;
  const ResolvedLayout data = ResolveLayout(arguments, path.string());
  std::filesystem::remove(path);

  EXPECT_TRUE(named.header);
  ASSERT_EQ(named.fields.size(), 2u);
  EXPECT_EQ(named.fields[0].name, "Alice");
  EXPECT_EQ(named.fields[1].width, 5u);  // Leeds

  EXPECT_FALSE(data.header);
  ASSERT_EQ(data.fields.size(), 2u);
  EXPECT_EQ(data.fields[0].name, "FIELD1");
  EXPECT_EQ(data.fields[1].width, 6u);  // Boston, line 1 counted as data
}

}  // namespace
}  // namespace vrgcli
