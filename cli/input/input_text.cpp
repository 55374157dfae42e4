// input_text.cpp - the byte order mark at the start of write's input, and
// UTF-16 input converted to UTF-8.

#include "cli/input/input_text.h"

#include <cstdio>

#include "cli/errors.h"
#include "cli/notes.h"

namespace vrgcli {

TextSource::TextSource(InputSource &raw) : InputSource(raw.Name()), raw_(raw) {
  // Three bytes tell every mark apart, however the source cuts them.
  while (start_.size() < 3 && raw_.Append(start_, 3 - start_.size())) {
  }
  if (start_.starts_with("\xEF\xBB\xBF")) {
    start_.erase(0, 3);
    Note(Name(), "skipped the UTF-8 byte order mark at its start");
    return;
  }
  const Utf16Order order = Utf16MarkOf(start_);
  if (order == Utf16Order::NONE) return;
  utf16_.emplace(order);
  Note(Name(), std::string("UTF-16 (") +
                   (order == Utf16Order::LITTLE ? "little-endian" : "big-endian") +
                   ", by its byte order mark), converted to UTF-8");
}

bool TextSource::Append(std::string &data, std::size_t want) {
  if (!utf16_) {
    if (start_.empty()) return raw_.Append(data, want);
    data += start_;
    start_.clear();
    return true;
  }
  // Until a piece gives UTF-8 text: one byte, or a lone high surrogate,
  // gives none yet.
  const std::size_t had = data.size();
  while (data.size() == had) {
    if (!start_.empty()) {
      Decode(start_, data);
      start_.clear();
      continue;
    }
    block_.clear();
    if (!raw_.Append(block_, want)) {
      if (!utf16_->Finish()) NotText();
      return false;
    }
    Decode(block_, data);
  }
  return true;
}

void TextSource::Decode(std::string_view bytes, std::string &data) {
  if (!utf16_->Feed(bytes, data)) NotText();
}

void TextSource::NotText() const {
  throw InputError(Name() + ": not UTF-16 text at byte " + std::to_string(utf16_->ErrorOffset()) +
                   " (an unpaired surrogate, or half a unit at the end)");
}

}  // namespace vrgcli
