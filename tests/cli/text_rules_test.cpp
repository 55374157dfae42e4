// text_rules_test.cpp - the text rules of base/ that every reader and
// writer of the tool shares: what valid UTF-8 is (at each edge of the
// shortest forms, the surrogates and U+10FFFF), which bytes each trim
// drops (and the eight-byte stride of a single pad byte), and where a line
// ends when the bytes read so far stop at a CR.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/line_ends.h"
#include "base/trim.h"
#include "base/utf8.h"
#include "base/wide_text.h"

namespace {

using namespace std::string_view_literals;

TEST(Utf8, SequencesAtEachEdgeOfValidity) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
  } cases[] = {
      {"a", 1},
      {"\x7F", 1},
      {"\0"sv, 1},
      {"\xC2\x80", 2},          // U+0080, the first two-byte form
      {"\xC0\x80", 0},          // overlong U+0000
      {"\xC1\xBF", 0},          // overlong U+007F
      {"\xDF\xBF", 2},          // U+07FF
      {"\xE0\xA0\x80", 3},      // U+0800
      {"\xE0\x9F\xBF", 0},      // overlong U+07FF
      {"\xE0\x80\xAF", 0},      // overlong '/'
      {"\xED\x9F\xBF", 3},      // U+D7FF, below the surrogates
      {"\xED\xA0\x80", 0},      // U+D800
      {"\xED\xBF\xBF", 0},      // U+DFFF
      {"\xEE\x80\x80", 3},      // U+E000
      {"\xF0\x90\x80\x80", 4},  // U+10000
      {"\xF0\x8F\xBF\xBF", 0},  // overlong U+FFFF
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\xFF", 0},
      {"\x80", 0},          // a continuation byte alone
      {"\xE2\x82", 0},      // cut short
      {"\xE2\x28\xA1", 0},  // no continuation byte
  };
  for (const Case &c : cases) {
    EXPECT_EQ(base::Utf8SequenceAt(c.bytes), c.length) << testing::PrintToString(c.bytes);
    // What follows does not change a sequence, nor mend one cut short.
    EXPECT_EQ(base::Utf8SequenceAt(std::string(c.bytes) + "z\x80"), c.length);
  }
  EXPECT_EQ(base::Utf8CharAt("\xE2\x82\xAC").codePoint, 0x20ACu);
  EXPECT_EQ(base::Utf8CharAt("\xF4\x8F\xBF\xBF").codePoint, 0x10FFFFu);
  EXPECT_EQ(base::Utf8Characters("Zo\xC3\xAB"), 3u);
  EXPECT_EQ(base::Utf8Characters(""), 0u);
  EXPECT_EQ(base::Utf8Characters("ab\xED\xA0\x80"), base::NOT_UTF8);
}

// Names and console text cross to UTF-16 and back exactly, or not at all.
TEST(WideText, ExactBothWaysOrRefused) {
  const std::string names[] = {"t.vrg", "\xE5\xA4\xA9\xE6\xB0\x97.csv", "Wetter_Z\xC3\xBCrich",
                               "\xCE\xB1\xCE\xB2", "\xF0\x9F\x98\x80x"};
  for (const std::string &name : names) {
    std::u16string units;
    ASSERT_TRUE(base::Utf8ToUtf16(name, units)) << name;
    std::string back;
    ASSERT_TRUE(base::Utf16ToUtf8(std::u16string_view(units), back));
    EXPECT_EQ(back, name);
  }
  std::u16string units = u"kept";
  EXPECT_FALSE(base::Utf8ToUtf16(std::string_view("Z\xFCrich"), units));  // Latin-1 bytes
  EXPECT_EQ(units, u"kept");
  std::string text = "kept";
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  EXPECT_FALSE(base::Utf16ToUtf8(std::u16string_view(lone, 3), text));
  EXPECT_EQ(text, "kept");
  std::u16string pair;
  ASSERT_TRUE(base::Utf8ToUtf16(std::string_view("\xF0\x9F\x98\x80"), pair));
  EXPECT_EQ(pair, (std::u16string{0xD83D, 0xDE00}));
}

// The bytes at a piece's end that the next piece may complete.
TEST(WideText, TailKeptForTheNextPiece) {
  EXPECT_EQ(base::Utf8TailToKeep("abc"), 0u);
  EXPECT_EQ(base::Utf8TailToKeep("ab\xC3"), 1u);
  EXPECT_EQ(base::Utf8TailToKeep("ab\xC3\xBC"), 0u);
  EXPECT_EQ(base::Utf8TailToKeep("\xE5\xA4"), 2u);
  EXPECT_EQ(base::Utf8TailToKeep("\xF0\x9F\x98"), 3u);
  EXPECT_EQ(base::Utf8TailToKeep("\xF0\x9F\x98\x80"), 0u);
  EXPECT_EQ(base::Utf8TailToKeep("\x80\x80"), 0u);
}

TEST(Trim, EachSetDropsItsOwnBytesOnly) {
  const std::string_view text = "\t\0 \r x \0\n\t"sv;
  EXPECT_EQ(base::Trim(text), text);  // blanks: none at either end
  EXPECT_EQ(base::Trim(text, base::PADS), text);
  EXPECT_EQ(base::Trim(text, base::BLANKS_AND_TABS), "\0 \r x \0\n"sv);
  EXPECT_EQ(base::Trim(text, base::SPACE), "\0 \r x \0"sv);
  EXPECT_EQ(base::Trim("\0 x \0"sv, base::PADS), "x");
  EXPECT_EQ(base::Trim(" \tx\r ", base::LINE_SPACE), "x");
  EXPECT_EQ(base::Trim(" \tx\r\n", base::LINE_SPACE), "x\r\n");
  EXPECT_EQ(base::TrimLeft("  x  "), "x  ");
  EXPECT_EQ(base::TrimRight("  x  "), "  x");
  EXPECT_EQ(base::Trim("    "), "");
  EXPECT_EQ(base::Trim(""), "");
}

TEST(Trim, RightOfBlanksInStridesStopsAtTheLastOtherByte) {
  // Every length to three words and every place of the one other byte.
  for (std::size_t size = 0; size <= 24; ++size) {
    const std::string blanks(size, ' ');
    EXPECT_EQ(base::TrimRight(blanks), "") << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string s = blanks;
      s[at] = 'x';
      EXPECT_EQ(base::TrimRight(s).size(), at + 1) << size << " " << at;
      s[at] = '\0';  // a pad of another set is no blank
      EXPECT_EQ(base::TrimRight(s).size(), at + 1) << size << " " << at;
    }
  }
}

TEST(LineEnds, TheLineEndAtABytesStart) {
  EXPECT_EQ(base::LineEndAt("\nx"), 1u);
  EXPECT_EQ(base::LineEndAt("\r\nx"), 2u);
  EXPECT_EQ(base::LineEndAt("\rx"), 1u);
  EXPECT_EQ(base::LineEndAt("\r\r"), 1u);
  EXPECT_EQ(base::LineEndAt("\n\r"), 1u);  // an LF CR is two line ends
  EXPECT_EQ(base::LineEndAt("x\n"), 0u);
  EXPECT_EQ(base::LineEndAt(""), 0u);
  EXPECT_EQ(base::LineEndAt("\x1A"), 0u);
  // A CR that ends what has been read may be half of a CR LF.
  EXPECT_EQ(base::LineEndAt("\r"), 1u);
  EXPECT_EQ(base::LineEndAt("\r", false), base::UNDECIDED);
  EXPECT_EQ(base::LineEndAt("\r\n", false), 2u);
  EXPECT_EQ(base::LineEndAt("", false), 0u);

  EXPECT_EQ(base::LineLength("ab\r\ncd"), 2u);
  EXPECT_EQ(base::LineLength("ab\ncd"), 2u);
  EXPECT_EQ(base::LineLength("abc"), 3u);
  EXPECT_EQ(base::LineEndsIn("a\r\nb\rc\nd"), 3u);
  EXPECT_EQ(base::LineEndsIn("\n\r\r\n\r"), 4u);  // LF, CR, CR LF, a last CR
  EXPECT_EQ(base::LineEndsIn("abc"), 0u);
}

}  // namespace
