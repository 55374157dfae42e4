// delimiter.cpp - the separator of CSV input.

#include "cli/input/delimiter.h"

#include "cli/errors.h"

namespace vrgcli {

char DelimiterByte(const std::optional<std::string> &given, bool tab, unsigned char enclosure) {
  if (tab) {
    // Both options together pass only when both ask for a tab, so -t with -d ',' throws although a
    // comma is the default.
    if (given && *given != "\t" && *given != "\\t")
      throw UsageError("-t/--tab and -d/--delimiter name two separators; give one");
    return '\t';
  }
  if (!given) return ',';
  const std::string &delimiter = *given;
  // Comes before the length check, which would refuse these two bytes, a backslash and a t.
  if (delimiter == "\\t") return '\t';
  if (delimiter.empty()) throw UsageError("-d/--delimiter: the separator is empty; give one byte");
  auto refuse = [&](const std::string &why) {
    throw UsageError("-d/--delimiter \"" + delimiter + "\": " + why);
  };
  if (delimiter.size() != 1) refuse("the separator is one byte (-d ';', -d '|', -t for a tab)");
  // Unsigned, so that a byte from 0x80 up can equal the enclosure: where char is signed, 0xA7
  // would compare as -89, never as 167.
  const auto c = static_cast<unsigned char>(delimiter[0]);
  if (c == enclosure) refuse("it is the enclosure byte");
  if (c == ' ') refuse("a blank cannot separate values: blanks before a value are no data");
  if (c == '\r' || c == '\n') refuse("a line end ends a record and cannot separate values");
  if (c == 0x1A) refuse("0x1A is the end-of-file marker");
  if (c == 0) refuse("NUL cannot separate values");
  return static_cast<char>(c);
}

}  // namespace vrgcli
