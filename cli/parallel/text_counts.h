// text_counts.h - the bytes of a text that cutting it into pieces asks
// about, counted eight at a time: line feeds, carriage returns, the CR LF
// pairs among them, and quotes.
//
// The line ends of a text are lf + cr - crlf (a CR LF is one line end, a
// CR or an LF alone one each), for a text that does not start between the
// two bytes of a CR LF.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/words.h"

namespace vrgcli::parallel {

struct TextCounts {
  std::uint64_t lf = 0, cr = 0, crlf = 0, quotes = 0;
  std::uint64_t LineEnds() const { return lf + cr - crlf; }
};

inline TextCounts CountText(std::string_view text) {
  TextCounts n;
  const char *p = text.data();
  std::size_t i = 0;
  bool crBefore = false;
  if (base::WORDWISE) {
    std::uint64_t carry = 0;  // the flag of a CR that ended the word before
    for (; i + 8 <= text.size(); i += 8) {
      const std::uint64_t w = base::LoadWord(p + i);
      const std::uint64_t cr = base::EveryEqualByte(w, '\r'), lf = base::EveryEqualByte(w, '\n');
      n.cr += static_cast<std::uint64_t>(base::FlagCount(cr));
      n.lf += static_cast<std::uint64_t>(base::FlagCount(lf));
      n.crlf += static_cast<std::uint64_t>(base::FlagCount(lf & (cr << 8 | carry)));
      n.quotes += static_cast<std::uint64_t>(base::FlagCount(base::EveryEqualByte(w, '"')));
      carry = cr >> 56;
    }
    crBefore = carry != 0;
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    n.cr += c == '\r';
    n.lf += c == '\n';
    n.crlf += c == '\n' && crBefore;
    n.quotes += c == '"';
    crBefore = c == '\r';
  }
  return n;
}

}  // namespace vrgcli::parallel
