// byte_source.h - takes a fuzz input apart into the choices a target makes.
//
// A target reads its header (mode, layout, flags) from the front of the
// input and its data from what remains.  Reading past the end answers 0, so
// every input, the empty one included, describes some case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

class ByteSource {
 public:
  ByteSource(const std::uint8_t *pData, std::size_t ulSize) : p_(pData), n_(ulSize) {}

  bool Empty() const { return n_ == 0; }
  std::size_t Left() const { return n_; }

  // The next byte, or 0 once the input is used up.
  std::uint8_t Byte() {
    if (n_ == 0) return 0;
    --n_;
    return *p_++;
  }

  // A number in [0, uiBound), uiBound > 0, from one byte (two when the
  // bound needs them).
  std::uint32_t Below(std::uint32_t uiBound) {
    std::uint32_t v = Byte();
    if (uiBound > 256) v = (v << 8) | Byte();
    return v % uiBound;
  }

  // A 32-bit word, low byte first.
  std::uint32_t Word() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return v;
  }

  // Everything not read yet, as bytes.
  std::string Rest() {
    std::string s(reinterpret_cast<const char *>(p_), n_);
    p_ += n_;
    n_ = 0;
    return s;
  }

 private:
  const std::uint8_t *p_;
  std::size_t n_;
};

}  // namespace fuzz
