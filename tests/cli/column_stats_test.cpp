// column_stats_test.cpp - the figures of `vrg stat` for one column: the
// distinct count exact up to its limit and an estimate past it, the hash
// it counts, and the running figures per kind of field.

#include "cli/output/column_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_set>

#include "frame/host_records.h"

namespace vrgcli {
namespace {

std::uint64_t CountOf(std::uint64_t n) {
  DistinctCount d;
  for (std::uint64_t i = 0; i < n; ++i) d.Add(HashBytes(std::to_string(i)));
  return d.Count();
}

TEST(DistinctCount, ExactUpToTheLimitWhateverTheRepeatsAndTheGrowth) {
  EXPECT_EQ(CountOf(0), 0u);
  for (std::uint64_t n : {1u, 42u, 43u, 1000u, 9999u, 10000u}) {
    DistinctCount d;
    d.Add(0);  // the hash no slot can hold, counted once
    for (int r = 0; r < 3; ++r)
      for (std::uint64_t i = 1; i < n; ++i) d.Add(HashWord(i));
    d.Add(0);
    EXPECT_EQ(d.Count(), n) << n;
    EXPECT_FALSE(d.Estimated()) << n;
    d.Add(HashWord(n));  // one more than the limit allows is an estimate
    EXPECT_EQ(d.Estimated(), n == DistinctCount::EXACT_LIMIT) << n;
  }
}

TEST(DistinctCount, PastTheLimitAnEstimateWithinOnePercentAndTheSameEveryTime) {
  for (std::uint64_t n : {10001u, 20000u, 100000u, 1000000u}) {
    DistinctCount d;
    for (std::uint64_t i = 0; i < n; ++i) d.Add(HashBytes(std::to_string(i)));
    ASSERT_TRUE(d.Estimated()) << n;
    const std::uint64_t estimate = d.Count();
    EXPECT_LT(std::fabs(static_cast<double>(estimate) - static_cast<double>(n)),
              0.01 * static_cast<double>(n))
        << n << " counted as " << estimate;
    // Values seen again change nothing; a second count of the same values
    // is the same figure.
    for (std::uint64_t i = 0; i < n; i += 3) d.Add(HashBytes(std::to_string(i)));
    EXPECT_EQ(d.Count(), estimate) << n;
    EXPECT_EQ(CountOf(n), estimate) << n;
  }
}

TEST(Hash, EveryByteAndTheLengthCount) {
  // Texts that differ in one bit, in a trailing NUL, or only in where the
  // words of eight bytes split them, give different hashes.
  std::unordered_set<std::uint64_t> seen;
  std::size_t texts = 0;
  for (std::size_t length = 0; length <= 17; ++length) {
    const std::string base(length, 'a');
    seen.insert(HashBytes(base)), ++texts;
    seen.insert(HashBytes(base + '\0')), ++texts;
    for (std::size_t at = 0; at < length; ++at)
      for (int bit = 0; bit < 8; ++bit) {
        std::string t = base;
        t[at] = static_cast<char>(t[at] ^ (1 << bit));
        seen.insert(HashBytes(t)), ++texts;
      }
  }
  EXPECT_EQ(seen.size(), texts);
}

TEST(Hash, SmallWordsSpreadOverTheTopBits) {
  // The sketch indexes by the top 14 bits: consecutive numbers must not
  // crowd a few registers.
  std::unordered_set<std::uint64_t> registers;
  for (std::uint64_t i = 0; i < 4096; ++i) registers.insert(HashWord(i) >> 50);
  EXPECT_GT(registers.size(), 3500u);
}

TEST(ColumnStats, NumbersByValueWithBlanksApart) {
  ColumnStats c(FieldSpec{"AMOUNT", 'N', 8, 2});
  c.Add(host::Value::Long(1), "1", 1);
  c.Add(host::Value::Float(1.0), "1.00", 4);
  c.Add(host::Value::Float(-0.0), "-0", 2);
  c.Add(host::Value::Long(0), "0", 1);
  c.Add(host::Value{}, "", 0);
  c.Add(host::Value::Float(-7.25), "-7.25", 5);
  EXPECT_EQ(c.Values(), 6u);
  EXPECT_EQ(c.Blank(), 1u);
  EXPECT_EQ(c.Distinct().Count(), 3u);  // 1, 0, -7.25
  EXPECT_EQ(c.LongestBytes(), 5u);
  ASSERT_EQ(c.Minimum().type, TYPE_FLOAT);
  EXPECT_EQ(c.Minimum().d, -7.25);
  ASSERT_EQ(c.Maximum().type, TYPE_LONG);
  EXPECT_EQ(c.Maximum().l, 1);
}

TEST(ColumnStats, DatesCharactersAndLogicals) {
  ColumnStats due(FieldSpec{"DUE", 'D', 8, 0});
  due.Add(host::Value::Date(20240115), "20240115", 8);
  due.Add(host::Value::Date(0), "", 0);
  due.Add(host::Value::Date(0), "nodate", 6);  // no date: no least one
  due.Add(host::Value::Date(19991231), "19991231", 8);
  EXPECT_EQ(due.Blank(), 1u);
  EXPECT_EQ(due.Distinct().Count(), 3u);
  EXPECT_EQ(due.Minimum().date, 19991231u);
  EXPECT_EQ(due.Maximum().date, 20240115u);

  ColumnStats name(FieldSpec{"NAME", 'C', 10, 0});
  name.Add(host::Value::String("Zo\xC3\xAB   "), "Zo\xC3\xAB", 3);
  name.Add(host::Value::String("  a"), "  a", 3);
  name.Add(host::Value::String("Zo\xC3\xAB"), "Zo\xC3\xAB", 3);
  name.Add(host::Value::String("    "), "", 0);
  EXPECT_EQ(name.Blank(), 1u);
  EXPECT_EQ(name.Distinct().Count(), 2u);
  EXPECT_EQ(name.LongestBytes(), 4u);
  EXPECT_EQ(name.LongestCharacters(), 3u);
  EXPECT_TRUE(name.Minimum().Absent());
  EXPECT_TRUE(name.Maximum().Absent());

  ColumnStats paid(FieldSpec{"PAID", 'L', 1, 0});
  for (const char *t : {"T", "Y", "F", ""})
    paid.Add(*t == 0 ? host::Value{} : host::Value::Logic(*t != 'F'), t, *t == 0 ? 0 : 1);
  EXPECT_EQ(paid.Blank(), 1u);
  EXPECT_EQ(paid.Distinct().Count(), 2u);
  EXPECT_TRUE(paid.Minimum().Absent());
}

TEST(ColumnStats, NothingGivenNothingFound) {
  ColumnStats c(FieldSpec{"N", 'N', 4, 0});
  EXPECT_EQ(c.Values(), 0u);
  EXPECT_EQ(c.Distinct().Count(), 0u);
  EXPECT_FALSE(c.Distinct().Estimated());
  EXPECT_TRUE(c.Minimum().Absent());
}

TEST(Utf8CharacterCount, AByteOfNoSequenceIsOneCharacter) {
  EXPECT_EQ(Utf8CharacterCount(""), 0u);
  EXPECT_EQ(Utf8CharacterCount("\xC3\xA9t\xC3\xA9"), 3u);
  EXPECT_EQ(Utf8CharacterCount("a\xFF"
                               "b"),
            3u);
  EXPECT_EQ(Utf8CharacterCount("\xE2\x82"), 2u);  // a sequence cut short
  EXPECT_EQ(Utf8CharacterCount("\xF0\x9F\x98\x80"), 1u);
}

}  // namespace
}  // namespace vrgcli
