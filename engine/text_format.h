// text_format.h - the bytes of a text table, fixed in one place.
//
// A table file has no header; each record is one line of fields ended by
// CR LF.  Enclosure mode (enclosure byte non-zero, by default '"') separates
// fields with commas and encloses character fields; blank mode (enclosure
// byte 0) separates fields with single blanks and encloses nothing.  A
// written file ends with the single byte 0x1A.  Every byte read or written
// passes through the table's 4096-byte I/O buffer.
#pragma once

#include <cstdint>

namespace vrg {

constexpr std::uint32_t IO_BUFFER_SIZE = 4096;

constexpr std::uint8_t BYTE_NUL = 0x00;
constexpr std::uint8_t BYTE_LF = 0x0A;
constexpr std::uint8_t BYTE_CR = 0x0D;
constexpr std::uint8_t BYTE_END = 0x1A;  // end marker: the data ends here
constexpr std::uint8_t BYTE_BLANK = 0x20;
constexpr std::uint8_t BYTE_COMMA = 0x2C;
constexpr std::uint8_t BYTE_QUOTE = 0x22;  // default enclosure

constexpr char DEFAULT_EXTENSION[] = ".VRG";

// The field separator of a mode.
constexpr std::uint8_t SeparatorFor(std::uint8_t cEnclosure) {
  return cEnclosure != 0 ? BYTE_COMMA : BYTE_BLANK;
}

// The enclosure byte a table gets at open and create: 'b' or 'B' select
// blank mode (0), 0 selects the double quote, any other byte stays.
constexpr std::uint8_t NormalisedEnclosure(std::uint8_t cEnclosure) {
  if (cEnclosure == 'b' || cEnclosure == 'B') return 0;
  if (cEnclosure == 0) return BYTE_QUOTE;
  return cEnclosure;
}

// True when host setting 1 asks for translation of a buffer now: only for a
// table opened or created while the setting was off.
bool TranslateNow(std::uint32_t fOpenSetting);

}  // namespace vrg
