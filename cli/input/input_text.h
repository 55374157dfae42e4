// input_text.h - `vrg write`'s input as the UTF-8 text its readers parse.
//
// The first bytes of the input decide how the rest is read, and they are
// read as soon as the text is made, before any table is: an input that
// cannot be read at all fails before anything is written.
//   - EF BB BF, the UTF-8 byte order mark: no data; it is dropped, and
//     this is said once on standard error, so that it ends up in no
//     header name or value unsaid.
//   - FF FE or FE FF, a UTF-16 byte order mark: the whole input is UTF-16
//     text (as spreadsheets save "Unicode text" and PowerShell redirects
//     it) and is converted to UTF-8 on the way in (utf16.h), said once on
//     standard error.  A unit that is not UTF-16 text (an unpaired
//     surrogate, half a unit at the end) is an error naming its byte
//     offset in the input, never a replacement character.
//   - anything else: the bytes as they are.
#pragma once

#include <optional>
#include <string>

#include "cli/input/input_source.h"
#include "cli/text/utf16.h"

namespace vrgcli {

class TextSource : public InputSource {
 public:
  // Reads the first bytes of `raw`, which must outlive the text.
  explicit TextSource(InputSource &raw);
  bool Append(std::string &data, std::size_t want) override;
  bool FromUtf16() const { return utf16_.has_value(); }

 private:
  // Feeds UTF-16 bytes to the decoder; throws InputError at a unit that
  // is not text.
  void Decode(std::string_view bytes, std::string &data);
  [[noreturn]] void NotText() const;  // the decoder's error, at its offset

  InputSource &raw_;
  std::string start_;  // bytes read to decide, not handed out yet
  std::optional<Utf16Decoder> utf16_;
  std::string block_;  // UTF-16 bytes as read
};

}  // namespace vrgcli
