// number_text.cpp - a field's numbers as text: the runtime's fixed-point
// rendering without its padding.

#include "cli/output/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "host/value_text.h"

namespace vrgcli {

char *WriteLong(char *p, std::int32_t n, std::uint32_t decimals) {
  p = std::to_chars(p, p + 16, n).ptr;
  if (decimals == 0) return p;
  *p++ = '.';
  std::memset(p, '0', decimals);
  return p + decimals;
}

char *WriteFloat(char *p, double d, std::uint32_t decimals) {
  if (!std::isfinite(d)) return p;
  return brelom::WriteFixed(p, d, decimals);
}

}  // namespace vrgcli
