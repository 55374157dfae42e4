// number_text.cpp - shortest decimal forms rounded to a field's decimals.

#include "cli/output/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vrgcli {
namespace {

constexpr double POW10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Writes n / 10^decimals with exactly `decimals` decimals.
char *WriteScaled(char *p, std::uint64_t n, bool negative, std::uint32_t decimals) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  const auto count = static_cast<std::size_t>(r.ptr - digits);
  if (negative && n != 0) *p++ = '-';
  if (count <= decimals) {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', decimals - count);
    p += decimals - count;
    std::memcpy(p, digits, count);
    return p + count;
  }
  std::memcpy(p, digits, count - decimals);
  p += count - decimals;
  if (decimals == 0) return p;
  *p++ = '.';
  std::memcpy(p, digits + count - decimals, decimals);
  return p + decimals;
}

}  // namespace

char *WriteLong(char *p, std::int32_t n, std::uint32_t decimals) {
  p = std::to_chars(p, p + 16, n).ptr;
  if (decimals == 0) return p;
  *p++ = '.';
  std::memset(p, '0', decimals);
  return p + decimals;
}

char *WriteFloat(char *p, double d, std::uint32_t decimals) {
  if (!std::isfinite(d)) return p;
  // Fast path: when |d| * 10^decimals is below 2^40 and not within its own
  // rounding error of a half, rounding the product gives the same integer
  // as rounding the shortest decimal form.
  if (decimals <= 15) {
    const double scaled = std::fabs(d) * POW10[decimals];
    if (scaled < 0x1p40) {
      const double whole = std::floor(scaled);
      const double frac = scaled - whole;
      if (std::fabs(frac - 0.5) > scaled * 0x1p-48) {
        return WriteScaled(p, static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0),
                           std::signbit(d), decimals);
      }
    }
  }
  // The shortest form "d.ddde+XX", rounded on its digits.
  char text[64];
  const auto r =
      std::to_chars(text, text + sizeof text, std::fabs(d), std::chars_format::scientific);
  char digits[40];
  int count = 0, exponent = 0;
  const char *t = text;
  for (; t < r.ptr && *t != 'e'; ++t)
    if (*t != '.') digits[count++] = *t;
  if (t < r.ptr) std::from_chars(t + (t[1] == '+' ? 2 : 1), r.ptr, exponent);
  // digits[i] stands at the place 10^(exponent - i); keep those at places
  // of 10^-decimals and above.
  const int dec = static_cast<int>(decimals);
  int keep = exponent + dec + 1;
  if (keep < count) {
    const bool up = keep >= 0 && digits[keep] >= '5';
    if (keep < 0) keep = 0;
    count = keep;
    if (up) {
      int i = count - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        std::memmove(digits + 1, digits, static_cast<std::size_t>(count));
        digits[0] = '1';
        ++count;
        ++exponent;
      }
    }
  }
  bool zero = true;
  for (int i = 0; i < count; ++i) zero = zero && digits[i] == '0';
  if (std::signbit(d) && !zero) *p++ = '-';
  auto digitAt = [&](int place) {
    const int i = exponent - place;
    return i >= 0 && i < count ? digits[i] : '0';
  };
  for (int place = exponent >= 0 ? exponent : 0; place >= 0; --place) *p++ = digitAt(place);
  if (dec > 0) {
    *p++ = '.';
    for (int place = -1; place >= -dec; --place) *p++ = digitAt(place);
  }
  return p;
}

}  // namespace vrgcli
