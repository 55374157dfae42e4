// numeric_text.h - preparing the text of a numeric field for conversion.
//
// The host's number conversion expects a decimal point.  A numeric field's
// text (exactly its width, as the reader or a writer left it) may lack one
// or begin with it; this fix-up gives it one without losing a digit.  Pure:
// no host service, no state, so it is tested on its own.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/trim.h"

namespace vrg {

// Edits the `uiWidth` characters at `pText` in place for a field of
// `uiWidth` characters with `uiDec` decimals.  With K = width - decimals - 1:
//   - no text, or K == 0: nothing changes;
//   - the last '.' of the text at index 0: the text moves one place right
//     within the width (its last character is lost) and gains a leading '0';
//   - a '.' anywhere else: nothing changes;
//   - no '.' and K > 0: a '.' is written right after the last non-blank
//     character (at index 1 at least) when that place is inside the width;
//     a text that fills the whole width stays as it is;
//   - no '.' and K < 0: nothing changes.
// Only 0x20 counts as a blank.
inline void FixNumericText(char *pText, std::uint32_t uiWidth, std::uint32_t uiDec) {
  if (pText == nullptr) return;
  const std::int64_t k = static_cast<std::int64_t>(uiWidth) - uiDec - 1;
  if (k == 0) return;

  std::uint32_t i = uiWidth;  // searched backwards: the last '.' is the point
  while (i > 0 && pText[i - 1] != '.') --i;
  if (i == 1) {
    std::memmove(pText + 1, pText, uiWidth - 1);
    pText[0] = '0';
    return;
  }
  if (i > 1 || k < 0) return;

  // One past the last non-blank character.
  std::uint32_t uiEnd =
      static_cast<std::uint32_t>(base::TrimRight(std::string_view(pText, uiWidth)).size());
  if (uiEnd == 0) uiEnd = 1;
  if (uiEnd < uiWidth) pText[uiEnd] = '.';
}

}  // namespace vrg
