// console_text_test.cpp - text on a console: UTF-8 shown in pieces as the
// characters it holds, and the choice of the console write for standard
// output and error only when they are a console.

#include <gtest/gtest.h>

#include <string>

#include "cli/system/console_win32.h"

namespace {

using vrgcli::sys::ConsolePieces;

// "Estée", a euro sign and a character beyond the first 65,536: one to
// four bytes a character.
const std::string TEXT =
    "Est\xc3\xa9"
    "e \xe2\x82\xac \xf0\x9f\x98\x80.";
const std::u16string UNITS = u"Est\u00e9e \u20ac \U0001F600.";

TEST(ConsolePieces, TextCutAnywhereShowsAsAWhole) {
  for (std::size_t cut = 0; cut <= TEXT.size(); ++cut) {
    ConsolePieces pieces;
    std::u16string shown = pieces.Take(TEXT.substr(0, cut));
    shown += pieces.Take(TEXT.substr(cut));
    EXPECT_EQ(shown, UNITS) << "cut after byte " << cut;
    EXPECT_FALSE(pieces.Holding());
  }
  // One byte a piece.
  ConsolePieces pieces;
  std::u16string shown;
  for (char c : TEXT) shown += pieces.Take(std::string(1, c));
  EXPECT_EQ(shown, UNITS);
}

TEST(ConsolePieces, BytesOfNoCharacterShowAsReplacements) {
  struct Case {
    const char *bytes;
    std::u16string shown;
  } cases[] = {
      {"a\xe9z", u"a\ufffdz"},                  // a Latin-1 byte
      {"\xc0\xaf", u"\ufffd\ufffd"},            // an overlong form
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},  // an encoded surrogate
      {"\xe2\x82"
       "z",
       u"\ufffd\ufffdz"},  // a sequence cut short
  };
  for (const Case &c : cases) {
    ConsolePieces pieces;
    EXPECT_EQ(pieces.Take(c.bytes), c.shown) << c.bytes;
  }
  // A sequence the next piece breaks off is shown as replacements then.
  ConsolePieces pieces;
  EXPECT_EQ(pieces.Take("a\xe2\x82"), u"a");
  EXPECT_TRUE(pieces.Holding());
  EXPECT_EQ(pieces.Take("z"), u"\ufffd\ufffdz");
}

TEST(Console, OnlyStandardOutputAndErrorCanBeOne) {
  // The tests run with their output in a pipe or a file, never a console;
  // and no other descriptor is ever asked.
  EXPECT_FALSE(vrgcli::sys::IsConsole(1));
  EXPECT_FALSE(vrgcli::sys::IsConsole(0));
  EXPECT_FALSE(vrgcli::sys::IsConsole(5));
}

}  // namespace
