// utf8.h - what a valid UTF-8 sequence is, the one rule every reader of
// UTF-8 text in the project applies.
//
// A sequence is valid when it is the shortest form of a code point from
// U+0000 to U+10FFFF that is no surrogate (U+D800 to U+DFFF): overlong
// forms, encoded surrogates, code points above U+10FFFF, lone or missing
// continuation bytes and the bytes 0xC0, 0xC1 and 0xF5 to 0xFF start none.
// Pure and header-only: nothing here allocates or depends on anything but
// the standard library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// One character of UTF-8 text: its length in bytes (0 when the bytes start
// no valid sequence) and its code point (0 then).
struct Utf8Char {
  std::size_t length = 0;
  std::uint32_t codePoint = 0;
};

// Whether `b` can only continue a sequence (10xxxxxx).
constexpr bool IsUtf8Continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The valid sequence at the start of `bytes`, or length 0.
constexpr Utf8Char Utf8CharAt(std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) return {1, b0};
  std::size_t length;
  std::uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07u;
  } else {
    return {};
  }
  if (bytes.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!IsUtf8Continuation(b)) return {};
    cp = cp << 6 | (b & 0x3Fu);
  }
  if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return {};
  return {length, cp};
}

// The length of the valid sequence at the start of `bytes` (1 to 4), or 0.
constexpr std::size_t Utf8SequenceAt(std::string_view bytes) {
  return Utf8CharAt(bytes).length;
}

// The number of characters of `text` when all of it is valid UTF-8, else
// NOT_UTF8.
inline constexpr std::size_t NOT_UTF8 = static_cast<std::size_t>(-1);
constexpr std::size_t Utf8Characters(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++characters) {
    const std::size_t n = Utf8SequenceAt(text.substr(i));
    if (n == 0) return NOT_UTF8;
    i += n;
  }
  return characters;
}

// Appends the UTF-8 form of code point `cp` (at most U+10FFFF) to `out`.
inline void AppendUtf8(std::string &out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace base
