// encoding.h - the character set of a table's bytes, and the conversion of
// values between it and UTF-8, the text of every input and output form.
//
// Widths stay in bytes of the table's set.  UTF-8 tables are taken as
// they are (only checked); the single-byte sets are converted through a
// table of their 256 bytes that the system's conversion fills once
// (charset_platform.h), so no character set is written down here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cli/text/charset_platform.h"

namespace vrgcli {

// "utf-8", "latin1", "cp437", "cp850" or "cp1252" (any case; "utf8" and
// "iso-8859-1" too), or nothing.
std::optional<Charset> CharsetNamed(std::string_view name);
const char *CharsetName(Charset charset);  // as --encoding takes it
// The set --encoding names; throws UsageError for any other name.
Charset CharsetFor(const std::string &name);
constexpr const char *CHARSET_NAMES = "utf-8, latin1, cp437, cp850 or cp1252";

class Encoding {
 public:
  static constexpr std::size_t ALL = static_cast<std::size_t>(-1);

  explicit Encoding(Charset charset);  // throws TableError without a system conversion
  Charset charset() const { return charset_; }
  bool IsUtf8() const { return charset_ == Charset::UTF8; }

  // The offset of the first byte of `bytes` that is no character of the
  // set (in UTF-8: that starts no valid sequence of base/utf8.h), or ALL.
  std::size_t FirstInvalid(std::string_view bytes) const;

  // Table bytes to UTF-8 in `out`; a byte that is no character becomes
  // U+FFFD.  A UTF-8 table's bytes are copied unchanged.
  void ToUtf8(std::string_view bytes, std::string &out) const;

  // UTF-8 text to table bytes in `out`.  Answers ALL, or the offset in
  // `text` of the first character the set cannot hold (or of a byte that
  // is not UTF-8), `out` then holding what came before it.
  std::size_t FromUtf8(std::string_view text, std::string &out) const;

 private:
  Charset charset_;
  std::string decoded_[256];                       // single-byte sets: each byte in UTF-8
  bool valid_[256] = {};                           // whether the byte is a character
  std::unordered_map<std::string, char> encoded_;  // UTF-8 of a character to its byte
};

}  // namespace vrgcli
