// number_text.cpp - the runtime's conversions between numbers and text.
//
// Rendering (RtLongToText, RtFloatToText): the number with exactly `dec`
// decimals, rounded half away from zero on its shortest decimal form (so
// 1.005 renders as 1.01, as a reader of the digits expects), a "-" for a
// negative result, at least one integer digit, right-aligned in `width`
// characters.  A number that needs more than `width` characters, and a
// float that is not finite, renders as `width` asterisks.  The text is
// NUL-terminated and lives in the value pool.
//
// Reading (RtTextToNumber): within `width` characters (or up to a NUL),
// leading blanks, an optional sign, digits, at most one point and more
// digits, then only blanks.  Anything else reads as 0.  The cell gets a
// LONG when the text has no digit after a point, `dec` is 0 and the value
// fits 32 bits; otherwise a FLOAT.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "frame/host_services.h"
#include "host/runtime_control.h"
#include "host/runtime_state.h"

namespace {

// A decimal number as significant digits and the power of ten of the first:
// the value is 0.d1d2d3... times 10^(exponent + 1).
struct Decimal {
  char digits[40];   // significant digits, '0' to '9'
  int count = 0;     // digits used
  int exponent = 0;  // power of ten of digits[0]
  bool negative = false;
};

// Rounds to `dec` decimals, half away from zero (on the digits as given).
void RoundTo(Decimal &x, int dec) {
  const int keep = x.exponent + dec + 1;  // digits that lie at places >= 10^-dec
  if (keep >= x.count) return;
  if (keep < 0) {
    x.count = 1, x.digits[0] = '0', x.exponent = 0;
    return;
  }
  const bool up = x.digits[keep] >= '5';
  x.count = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && x.digits[i] == '9') x.digits[i--] = '0';
    if (i >= 0) {
      ++x.digits[i];
    } else {
      // Carry out of the first digit: one more leading digit.
      std::memmove(x.digits + 1, x.digits, static_cast<std::size_t>(x.count));
      x.digits[0] = '1';
      ++x.count;
      ++x.exponent;
    }
  }
  if (x.count == 0) x.count = 1, x.digits[0] = '0', x.exponent = -dec;
}

// The digit at the place 10^place.
char DigitAt(const Decimal &x, int place) {
  const int i = x.exponent - place;
  return (i >= 0 && i < x.count) ? x.digits[i] : '0';
}

bool IsZero(const Decimal &x) {
  for (int i = 0; i < x.count; ++i)
    if (x.digits[i] != '0') return false;
  return true;
}

// `width` asterisks, NUL-terminated, in the pool.
const char *Stars(std::uint32_t width) {
  char *text = brelom::detail::PoolText(width);
  std::memset(text, '*', width);
  return text;
}

// Writes `x` rounded to `dec` decimals, right-aligned in `width`, into a new
// pool text; asterisks when it does not fit.
const char *Render(Decimal x, std::uint32_t width, std::uint32_t dec) {
  // At least one integer digit, the point and the decimals must fit.
  if (width == 0 || (dec > 0 && dec >= width - 1)) return Stars(width);
  char *text = brelom::detail::PoolText(width);
  const int iDec = static_cast<int>(dec);
  RoundTo(x, iDec);
  if (IsZero(x)) x.negative = false;
  const int intDigits = x.exponent >= 0 ? x.exponent + 1 : 1;
  const std::uint64_t len =
      (x.negative ? 1u : 0u) + static_cast<std::uint64_t>(intDigits) + (dec ? dec + 1u : 0u);
  if (len > width) {
    std::memset(text, '*', width);
    return text;
  }
  std::uint32_t pos = width - static_cast<std::uint32_t>(len);
  std::memset(text, ' ', pos);
  if (x.negative) text[pos++] = '-';
  for (int place = intDigits - 1; place >= 0; --place) text[pos++] = DigitAt(x, place);
  if (dec) {
    text[pos++] = '.';
    for (int place = -1; place >= -iDec; --place) text[pos++] = DigitAt(x, place);
  }
  return text;
}

// ---- Fast paths ----------------------------------------------------------
// Exact powers of ten as doubles.
constexpr double POW10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int FAST_DIGITS = 15;  // integers below 10^15 are exact doubles

// The integer n as a number with `dec` decimals (n / 10^dec), negative when
// asked, right-aligned in `width`: the text Render gives for that decimal.
const char *RenderScaled(std::uint64_t n, bool negative, std::uint32_t width, std::uint32_t dec) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);  // least significant first
    n /= 10;
  } while (n != 0);
  const int iDec = static_cast<int>(dec);
  const int intDigits = count > iDec ? count - iDec : 1;
  const std::uint64_t len =
      (negative ? 1u : 0u) + static_cast<std::uint64_t>(intDigits) + (dec ? dec + 1u : 0u);
  char *text = brelom::detail::PoolText(width);
  if (len > width) {
    std::memset(text, '*', width);
    return text;
  }
  std::uint32_t pos = width - static_cast<std::uint32_t>(len);
  std::memset(text, ' ', pos);
  if (negative) text[pos++] = '-';
  // Digit of the place 10^place of the integer (places below 0 are the
  // decimals).
  auto digitAt = [&](int place) { return place + iDec < count ? digits[place + iDec] : '0'; };
  for (int place = intDigits - 1; place >= 0; --place) text[pos++] = digitAt(place);
  if (dec) {
    text[pos++] = '.';
    for (int place = -1; place >= -iDec; --place) text[pos++] = digitAt(place);
  }
  return text;
}

// The text of d with `dec` decimals without going through its shortest
// decimal form, or null when that form could round otherwise.  The shortest
// form lies within half an ulp of d, and d * 10^dec within half an ulp of
// the exact product, so when the product is below 2^40 and farther than
// 2^-48 of itself from the next half (the margin is then below 1/256), both
// round to the same integer.
const char *FastFloatText(double d, std::uint32_t width, std::uint32_t dec) {
  if (dec > static_cast<std::uint32_t>(FAST_DIGITS)) return nullptr;
  const double scaled = std::fabs(d) * POW10[dec];
  if (!(scaled < 0x1p40)) return nullptr;
  const double whole = std::floor(scaled);
  const double frac = scaled - whole;  // exact
  if (std::fabs(frac - 0.5) <= scaled * 0x1p-48) return nullptr;
  const std::uint64_t n = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
  return RenderScaled(n, std::signbit(d) && n != 0, width, dec);
}

}  // namespace

// The integer in `ulWidth` characters with `ulDec` decimals (all zero).
extern "C" VRG_SERVICE const char *VRG_CALL RtLongToText(std::int32_t lValue, std::uint32_t ulWidth,
                                                         std::uint32_t ulDec) {
  if (brelom::detail::Strike(brelom::Service::CONVERT)) return Stars(ulWidth);
  Decimal x;
  x.negative = lValue < 0;
  std::uint64_t mag = x.negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(lValue))
                                 : static_cast<std::uint64_t>(lValue);
  char tmp[24];
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, mag);
  x.count = static_cast<int>(res.ptr - tmp);
  std::memcpy(x.digits, tmp, static_cast<std::size_t>(x.count));
  x.exponent = x.count - 1;
  return Render(x, ulWidth, ulDec);
}

// The float value in `ulWidth` characters with `ulDec` decimals, rounded
// half away from zero.
extern "C" VRG_SERVICE const char *VRG_CALL RtFloatToText(VrgWord floatValue, std::uint32_t ulWidth,
                                                          std::uint32_t ulDec) {
  if (brelom::detail::Strike(brelom::Service::CONVERT)) return Stars(ulWidth);
  const double d = brelom::FloatOf(floatValue);
  if (!std::isfinite(d)) return Stars(ulWidth);
  if (ulWidth != 0 && !(ulDec > 0 && ulDec >= ulWidth - 1)) {
    if (const char *text = FastFloatText(d, ulWidth, ulDec)) return text;
  }
  // Shortest form that reads back as the same double: "d.ddde+XX".
  char tmp[64];
  const auto res =
      std::to_chars(tmp, tmp + sizeof tmp, std::fabs(d), std::chars_format::scientific);
  Decimal x;
  x.negative = std::signbit(d);
  const char *p = tmp;
  const char *end = res.ptr;
  while (p < end && *p != 'e') {
    if (*p != '.') x.digits[x.count++] = *p;
    ++p;
  }
  int exponent = 0;
  if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
  x.exponent = exponent;
  return Render(x, ulWidth, ulDec);
}

// Reads the number in the first ulWidth characters of pText into the cell.
extern "C" VRG_SERVICE VrgStatus VRG_CALL RtTextToNumber(ValueCell *pCell, const char *pText,
                                                         std::uint32_t ulWidth,
                                                         std::uint32_t ulDec) {
  if (!pCell) return 0;
  if (brelom::detail::Strike(brelom::Service::CONVERT)) {  // a number no text gives
    pCell->ulValue = brelom::MakeFloat(std::nan(""));
    pCell->uiType = TYPE_FLOAT;
    return 0;
  }
  const auto *t = reinterpret_cast<const unsigned char *>(pText);
  const std::uint32_t n = pText ? ulWidth : 0;
  auto isDigit = [&](std::uint32_t k) { return k < n && t[k] >= '0' && t[k] <= '9'; };

  // One pass: where the sign and the digits lie, whether the text is a
  // number at all, and the digits as an integer (exact while there are at
  // most FAST_DIGITS of them).  The text ends at the width or at a NUL.
  bool valid = true, negative = false;
  std::uint32_t i = 0;
  while (i < n && t[i] == ' ') ++i;
  if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  const std::uint32_t first = i;
  std::uint64_t mantissa = 0;
  for (; isDigit(i); ++i) mantissa = mantissa * 10 + (t[i] - '0');
  const int intDigits = static_cast<int>(i - first);
  int fracDigits = 0;
  if (i < n && t[i] == '.') {
    const std::uint32_t point = ++i;
    for (; isDigit(i); ++i) mantissa = mantissa * 10 + (t[i] - '0');
    fracDigits = static_cast<int>(i - point);
  }
  const std::uint32_t last = i;  // one past the number's last character
  while (i < n && t[i] == ' ') ++i;
  if (i < n && t[i] != 0) valid = false;

  double value = 0;
  if (valid && intDigits + fracDigits > 0 && intDigits + fracDigits <= FAST_DIGITS) {
    // Few enough digits for an exact integer: one division by an exact
    // power of ten is correctly rounded, as from_chars is.
    value = static_cast<double>(mantissa) / POW10[fracDigits];
    if (negative) value = -value;
  } else if (valid && intDigits + fracDigits > 0) {
    // More digits: from_chars reads them (with a '0' after a final point),
    // correctly rounded and whatever the locale.
    char small[64];
    std::string large;
    const std::size_t len = last - first;
    char *b = small;
    if (len + 1 > sizeof small) {
      large.resize(len + 1);
      b = large.data();
    }
    std::memcpy(b, pText + first, len);
    std::size_t used = len;
    if (b[used - 1] == '.') b[used++] = '0';
    std::from_chars(b, b + used, value);
    if (negative) value = -value;
  }
  if (!valid) fracDigits = 0;
  if (fracDigits == 0 && ulDec == 0 && value >= -2147483648.0 && value <= 2147483647.0) {
    // An integer payload is the 32-bit value sign-extended to the word.
    pCell->ulValue =
        static_cast<VrgWord>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
    pCell->uiType = TYPE_LONG;
  } else {
    // The float value made here as MakeFloat makes it, without a call
    // through the runtime's exported entry.
    auto *pValue = static_cast<double *>(brelom::detail::PoolAllocate(sizeof(double)));
    *pValue = value;
    pCell->ulValue = reinterpret_cast<VrgWord>(pValue);
    pCell->uiType = TYPE_FLOAT;
  }
  return 0;
}
