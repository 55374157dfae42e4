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
// digits, then only blanks.  Anything else, and a number beyond a double's
// range, reads as 0.  The cell gets a LONG when the text has no digit after
// a point, `dec` is 0 and the value fits 32 bits; otherwise a FLOAT.
//
// The rounding and the reading are value_text.h's WriteFixed and
// NumberOfText, which hosts call to agree with these services.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "frame/host_services.h"
#include "host/runtime_control.h"
#include "host/runtime_state.h"
#include "host/value_text.h"

namespace {

// Exact powers of ten as doubles.
constexpr double POW10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int FAST_DIGITS = 15;  // integers below 10^15 are exact doubles

// A decimal number as significant digits and the power of ten of the first:
// digits[i] stands at the place 10^(exponent - i).  No digits is zero,
// with exponent 0 and no sign.
struct Decimal {
  char digits[40];   // significant digits, '0' to '9'
  int count = 0;     // digits used
  int exponent = 0;  // power of ten of digits[0]
  bool negative = false;
};

// Rounds to `dec` decimals, half away from zero (on the digits as given).
void RoundTo(Decimal &x, int dec) {
  int keep = x.exponent + dec + 1;  // digits that lie at places >= 10^-dec
  if (keep >= x.count) return;
  const bool up = keep >= 0 && x.digits[keep] >= '5';
  if (keep < 0) keep = 0;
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
}

bool IsZero(const Decimal &x) {
  for (int i = 0; i < x.count; ++i)
    if (x.digits[i] != '0') return false;
  return true;
}

// The integer n as a decimal with `dec` decimals (n / 10^dec).
[[gnu::always_inline]] inline void SetScaled(Decimal &x, std::uint64_t n, bool negative,
                                             std::uint32_t dec) {
  if (n == 0) {
    x.count = 0, x.exponent = 0, x.negative = false;
    return;
  }
  x.count = static_cast<int>(std::to_chars(x.digits, x.digits + sizeof x.digits, n).ptr - x.digits);
  x.exponent = x.count - 1 - static_cast<int>(dec);
  x.negative = negative;
}

// x := the finite number d rounded to `dec` decimals on its shortest
// decimal form "d.ddde+XX" (the fewest digits that read back as d).  Kept
// out of line, so that the fast path below stays small.
[[gnu::noinline]] void RoundShortest(Decimal &x, double d, std::uint32_t dec) {
  char tmp[64];
  const auto res =
      std::to_chars(tmp, tmp + sizeof tmp, std::fabs(d), std::chars_format::scientific);
  const char *p = tmp;
  const char *end = res.ptr;
  x.count = 0, x.exponent = 0, x.negative = false;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') x.digits[x.count++] = *p;
  if (p < end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, x.exponent);
  RoundTo(x, static_cast<int>(dec));
  if (IsZero(x)) {
    x.count = 0, x.exponent = 0;
  } else {
    x.negative = std::signbit(d);
  }
}

// x := the finite number d rounded to `dec` decimals on its shortest
// decimal form.  The fast path skips that form: the shortest form lies
// within half an ulp of d, and d * 10^dec within half an ulp of the exact
// product, so when the product is below 2^40 and farther than 2^-48 of
// itself from the next half (the margin is then below 1/256), both round to
// the same integer.  Inline with the writing: this is the path of every
// number `vrg read` prints.
[[gnu::always_inline]] inline void Round(Decimal &x, double d, std::uint32_t dec) {
  if (dec <= static_cast<std::uint32_t>(FAST_DIGITS)) {
    const double scaled = std::fabs(d) * POW10[dec];
    if (scaled < 0x1p40) {
      const double whole = std::floor(scaled);
      const double frac = scaled - whole;  // exact
      if (std::fabs(frac - 0.5) > scaled * 0x1p-48) {
        SetScaled(x, static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0), std::signbit(d),
                  dec);
        return;
      }
    }
  }
  RoundShortest(x, d, dec);
}

// The characters Write writes for x with `dec` decimals.
std::uint64_t Length(const Decimal &x, std::uint32_t dec) {
  const int intDigits = x.exponent >= 0 ? x.exponent + 1 : 1;
  return (x.negative ? 1u : 0u) + static_cast<std::uint64_t>(intDigits) + (dec ? dec + 1u : 0u);
}

// `n` copies of '0' at p; answers the end.  The counts are mostly 0, so
// no call is made for those.
[[gnu::always_inline]] inline char *Zeros(char *p, std::int64_t n) {
  if (n <= 0) return p;
  std::memset(p, '0', static_cast<std::size_t>(n));
  return p + n;
}

// Writes x (rounded to `dec` decimals) at p: the sign, the integer digits
// (one at least), the point and the decimals; answers the end.
[[gnu::always_inline]] inline char *Write(char *p, const Decimal &x, std::uint32_t dec) {
  if (x.negative) *p++ = '-';
  // digits[i] stands at the place 10^(exponent - i): those of places 0
  // and above are the integer digits, then come the decimals.
  const std::int64_t places = std::int64_t{x.exponent} + 1;  // integer places
  std::int64_t used = 0;                                     // digits written
  if (places <= 0) {
    *p++ = '0';
  } else {
    used = places < x.count ? places : x.count;
    std::memcpy(p, x.digits, static_cast<std::size_t>(used));
    p = Zeros(p + used, places - used);
  }
  if (dec == 0) return p;
  *p++ = '.';
  const auto iDec = static_cast<std::int64_t>(dec);
  const std::int64_t lead = places < 0 ? (-places < iDec ? -places : iDec) : 0;
  p = Zeros(p, lead);
  const std::int64_t take = x.count - used < iDec - lead ? x.count - used : iDec - lead;
  if (take > 0) {
    std::memcpy(p, x.digits + used, static_cast<std::size_t>(take));
    p += take;
  }
  return Zeros(p, iDec - lead - (take > 0 ? take : 0));
}

// `width` asterisks, NUL-terminated, in the pool.
const char *Stars(std::uint32_t width) {
  char *text = brelom::detail::PoolText(width);
  std::memset(text, '*', width);
  return text;
}

// x (rounded to `dec` decimals) right-aligned in `width`, in a new pool
// text; asterisks when it does not fit.
const char *Render(const Decimal &x, std::uint32_t width, std::uint32_t dec) {
  const std::uint64_t len = Length(x, dec);
  if (len > width) return Stars(width);
  char *text = brelom::detail::PoolText(width);
  const std::uint32_t pos = width - static_cast<std::uint32_t>(len);
  std::memset(text, ' ', pos);
  Write(text + pos, x, dec);
  return text;
}

// True when a width leaves no room for one integer digit, the point and
// `dec` decimals.
bool NoRoom(std::uint32_t width, std::uint32_t dec) {
  return width == 0 || (dec > 0 && dec >= width - 1);
}

// The value of a decimal number whose text, its sign aside, is [p, end):
// digits with at most one point, then an exponent unless `plain`.  The
// caller has read the digits: `digits` of them, `fracDigits` after the
// point, making the integer `mantissa` (exact while there are at most
// FAST_DIGITS).  False, `value` untouched, beyond a double's range.
[[gnu::always_inline]] inline bool DecimalValue(const char *p, const char *end, bool negative,
                                                std::uint64_t mantissa, int digits, int fracDigits,
                                                bool plain, double &value) {
  double v = 0;
  if (plain && digits <= FAST_DIGITS) {
    // Few enough digits for an exact integer: one division by an exact
    // power of ten is correctly rounded, as from_chars is.
    v = static_cast<double>(mantissa) / POW10[fracDigits];
  } else if (std::from_chars(p, end, v).ec != std::errc()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

namespace brelom {

// One function, the fast path and the conversion of the digits inlined:
// a host calls it for every number it prints.
[[gnu::flatten]] char *WriteFixed(char *p, double d, std::uint32_t dec) {
  Decimal x;
  Round(x, d, dec);
  return Write(p, x, dec);
}

bool NumberOfText(std::string_view text, double &value) {
  const char *p = text.data();
  const char *const end = p + text.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // One pass: the digits as an integer (exact while there are at most
  // FAST_DIGITS of them), those after the point, and whether an exponent
  // follows.
  std::uint64_t mantissa = 0;
  int digits = 0, fracDigits = 0;
  bool point = false;
  const char *q = p;
  for (; q < end; ++q) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*q) - '0');
    if (digit <= 9) {
      mantissa = mantissa * 10 + digit;
      ++digits;
      fracDigits += point ? 1 : 0;
    } else if (*q == '.') {
      point = true;
    } else {
      break;  // the exponent
    }
  }
  return DecimalValue(p, end, negative, mantissa, digits, fracDigits, q == end, value);
}

}  // namespace brelom

// The integer in `ulWidth` characters with `ulDec` decimals (all zero).
extern "C" VRG_SERVICE const char *VRG_CALL RtLongToText(std::int32_t lValue, std::uint32_t ulWidth,
                                                         std::uint32_t ulDec) {
  if (brelom::detail::Strike(brelom::Service::CONVERT)) return Stars(ulWidth);
  if (NoRoom(ulWidth, ulDec)) return Stars(ulWidth);
  const std::uint64_t mag = lValue < 0
                                ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(lValue))
                                : static_cast<std::uint64_t>(lValue);
  Decimal x;
  SetScaled(x, mag, lValue < 0, 0);
  return Render(x, ulWidth, ulDec);
}

// The float value in `ulWidth` characters with `ulDec` decimals, rounded
// half away from zero.
extern "C" VRG_SERVICE const char *VRG_CALL RtFloatToText(VrgWord floatValue, std::uint32_t ulWidth,
                                                          std::uint32_t ulDec) {
  if (brelom::detail::Strike(brelom::Service::CONVERT)) return Stars(ulWidth);
  const double d = brelom::FloatOf(floatValue);
  if (!std::isfinite(d) || NoRoom(ulWidth, ulDec)) return Stars(ulWidth);
  Decimal x;
  Round(x, d, ulDec);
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

  // One pass: where the number lies, whether the text is one at all, and
  // its digits as an integer (exact while there are at most FAST_DIGITS of
  // them).  The text ends at the width or at a NUL.
  std::uint32_t i = 0;
  while (i < n && t[i] == ' ') ++i;
  const bool negative = i < n && t[i] == '-';
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  const std::uint32_t first = i;
  std::uint64_t mantissa = 0;
  for (; isDigit(i); ++i) mantissa = mantissa * 10 + (t[i] - '0');
  int digits = static_cast<int>(i - first), fracDigits = 0;
  if (i < n && t[i] == '.') {
    const std::uint32_t point = ++i;
    for (; isDigit(i); ++i) mantissa = mantissa * 10 + (t[i] - '0');
    fracDigits = static_cast<int>(i - point);
    digits += fracDigits;
  }
  const std::uint32_t last = i;  // one past the number's last character
  while (i < n && t[i] == ' ') ++i;
  const bool valid = i == n || t[i] == 0;

  // A number beyond a double's range reads as a zero of its sign.
  double value = 0;
  if (valid && digits > 0 &&
      !DecimalValue(pText + first, pText + last, negative, mantissa, digits, fracDigits, true,
                    value))
    value = negative ? -0.0 : 0.0;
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
