// wide_text.h - UTF-8 text and the UTF-16 units Windows names and console
// text are made of, converted both ways by one rule (base/utf8.h).
//
// The tool holds every name as UTF-8; the Windows calls that take a name
// or show text take UTF-16 units.  Both conversions are exact or refuse:
// invalid UTF-8 gives no units, and a unit that is no text (an unpaired
// surrogate) gives no UTF-8, so that no name and no character is ever
// replaced by another.  Pure and header-only; wchar_t is taken for a
// 16-bit unit only where it is one (Windows); char16_t serves everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace base {

// The UTF-16 units of `utf8`, appended to `out`; false (out as it was)
// when `utf8` is not valid UTF-8 throughout.
template <typename Unit>
bool Utf8ToUtf16(std::string_view utf8, std::basic_string<Unit> &out) {
  static_assert(sizeof(Unit) == 2, "a UTF-16 unit is two bytes");
  const std::size_t before = out.size();
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = Utf8CharAt(utf8.substr(i));
    if (c.length == 0) {
      out.resize(before);
      return false;
    }
    if (c.codePoint < 0x10000) {
      out.push_back(static_cast<Unit>(c.codePoint));
    } else {
      const std::uint32_t v = c.codePoint - 0x10000;
      out.push_back(static_cast<Unit>(0xD800 + (v >> 10)));
      out.push_back(static_cast<Unit>(0xDC00 + (v & 0x3FF)));
    }
    i += c.length;
  }
  return true;
}

// The UTF-8 of the units `units`, appended to `out`; false (out as it was)
// at an unpaired surrogate.
template <typename Unit>
bool Utf16ToUtf8(std::basic_string_view<Unit> units, std::string &out) {
  static_assert(sizeof(Unit) == 2, "a UTF-16 unit is two bytes");
  const std::size_t before = out.size();
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t cp = static_cast<std::uint16_t>(units[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size()) {
      const std::uint32_t low = static_cast<std::uint16_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      out.resize(before);
      return false;
    }
    AppendUtf8(out, cp);
  }
  return true;
}

// How many bytes at the end of `utf8` begin a sequence that the next bytes
// may complete (0 to 3): text shown in pieces is converted up to them and
// they are kept for the next piece.
inline std::size_t Utf8TailToKeep(std::string_view utf8) {
  std::size_t n = 0;
  while (n < 3 && n < utf8.size() &&
         IsUtf8Continuation(static_cast<unsigned char>(utf8[utf8.size() - 1 - n])))
    ++n;
  if (n == utf8.size()) return 0;
  const auto lead = static_cast<unsigned char>(utf8[utf8.size() - 1 - n]);
  const std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return want > n + 1 ? n + 1 : 0;
}

}  // namespace base
