// input_buffer.h - the text of an input (input_text.h), read in blocks
// into one buffer that the input readers parse in place.
//
// A reader hands out views into `data_` and marks the bytes before
// `start_` as consumed.  More drops those and reads after the rest, a
// block at a time, or as many bytes again as are left when that is more:
// a row or line longer than a block doubles the buffer, and the buffer
// grows only to the longest one.  A read that fails throws (input_source.h);
// only the end of the input ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/input/input_text.h"

namespace vrgcli {

class InputBuffer {
 public:
  explicit InputBuffer(InputSource &in) : text_(in) {}

  bool FromUtf16() const { return text_.FromUtf16(); }
  std::uint64_t Bytes() const { return read_ - (data_.size() - start_); }  // consumed
  // Hands the rest of the text to another reader: appends the bytes read
  // and not consumed, or when none are left up to `want` further bytes;
  // false, with nothing appended, at the end (InputSource::Append).
  bool TakeText(std::string &into, std::size_t want) {
    if (start_ < data_.size()) {
      into.append(data_, start_, std::string::npos);
      read_ -= data_.size() - start_;
      data_.clear();
      start_ = 0;
      return true;
    }
    return !eof_ && text_.Append(into, want);
  }

 protected:
  static constexpr std::size_t BLOCK = 1 << 16;

  // Drops the consumed bytes and reads more after those not yet consumed;
  // false at the end of the input, where `eof_` is set.
  bool More() {
    if (eof_) return false;
    if (start_ > 0) {
      data_.erase(0, start_);
      start_ = 0;
    }
    const std::size_t have = data_.size();
    const bool got = text_.Append(data_, have < BLOCK ? BLOCK : have);
    read_ += data_.size() - have;
    if (!got) eof_ = true;
    return got;
  }

  TextSource text_;
  std::string data_;       // bytes read, consumed up to start_
  std::size_t start_ = 0;  // the first byte not yet consumed
  std::uint64_t read_ = 0;
  bool eof_ = false;
};

}  // namespace vrgcli
