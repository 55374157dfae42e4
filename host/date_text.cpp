// date_text.cpp - the runtime's conversions between dates and text.
//
// A date value is the day as the integer YYYYMMDD, 0 for the empty date.
// Its text is 8 digits YYYYMMDD; the empty date's text is 8 blanks.  A text
// that is not a valid day of the Gregorian calendar (blank text included)
// reads as the empty date.  The calendar is value_text.h's IsCalendarDay.
#include <chrono>
#include <cstdint>
#include <cstring>

#include "frame/host_services.h"
#include "host/runtime_control.h"
#include "host/runtime_state.h"
#include "host/value_text.h"

namespace {

// IsCalendarDay, inline in the services.
[[gnu::always_inline]] inline bool CalendarDay(std::uint32_t y, std::uint32_t m, std::uint32_t d) {
  // The calendar's month and day keep one byte: a larger number is no day
  // long before it could wrap round to one.
  if (y < 1 || y > 9999 || m > 12 || d > 31) return false;
  return std::chrono::year_month_day{std::chrono::year{static_cast<int>(y)}, std::chrono::month{m},
                                     std::chrono::day{d}}
      .ok();
}

}  // namespace

namespace brelom {

bool IsCalendarDay(std::uint32_t y, std::uint32_t m, std::uint32_t d) {
  return CalendarDay(y, m, d);
}

}  // namespace brelom

// The date's 8-character text in the pool: YYYYMMDD, or 8 blanks for the
// empty date (and for a word that holds no valid day).
extern "C" VRG_SERVICE const char *VRG_CALL RtDateToText(VrgWord dateValue) {
  if (brelom::detail::Strike(brelom::Service::CONVERT)) return brelom::detail::PoolText(0);
  char *text = brelom::detail::PoolText(8);
  const auto day = static_cast<std::uint32_t>(dateValue);
  const std::uint32_t y = day / 10000, m = day / 100 % 100, d = day % 100;
  if (dateValue > 99999999u || !CalendarDay(y, m, d)) {
    std::memset(text, ' ', 8);
    return text;
  }
  // Two digits at a time: the year's halves, the month, the day.
  const std::uint32_t pairs[4] = {y / 100, y % 100, m, d};
  for (int i = 0; i < 4; ++i) {
    text[2 * i] = static_cast<char>('0' + pairs[i] / 10);
    text[2 * i + 1] = static_cast<char>('0' + pairs[i] % 10);
  }
  return text;
}

// The date in the first 8 characters of pszText; the empty date when they
// are not 8 digits naming a valid day.
extern "C" VRG_SERVICE VrgWord VRG_CALL RtTextToDate(const char *pszText) {
  if (brelom::detail::Strike(brelom::Service::CONVERT)) return 0;
  if (!pszText) return 0;
  // The digits' values, each checked to be 0 to 9 (a NUL ends the text
  // early: not a date); the year, month and day are read from them at once.
  std::uint32_t dig[8];
  for (int i = 0; i < 8; ++i) {
    dig[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(pszText[i])) - '0';
    if (dig[i] > 9) return 0;
  }
  const std::uint32_t y = dig[0] * 1000 + dig[1] * 100 + dig[2] * 10 + dig[3];
  const std::uint32_t m = dig[4] * 10 + dig[5];
  const std::uint32_t d = dig[6] * 10 + dig[7];
  return CalendarDay(y, m, d) ? y * 10000 + m * 100 + d : 0;
}
