// charset_iconv.cpp - one byte of a single-byte character set in UTF-8, by
// the system's iconv.
#ifndef _WIN32

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "cli/errors.h"
#include "cli/text/charset_platform.h"

namespace vrgcli {
namespace {

// Asks iconv what a single byte means in a given set and hands back its UTF-8 form. The name
// chosen here goes to iconv_open and into the error text. Each call opens and closes its own
// descriptor, so no state is carried from one byte to the next.
const char *IconvName(Charset charset) {
  switch (charset) {
    case Charset::LATIN1:
      return "ISO-8859-1";
    case Charset::CP437:
      return "CP437";
    case Charset::CP850:
      return "CP850";
    case Charset::CP1252:
      return "CP1252";
    default:
      return "UTF-8";
  }
}

}  // namespace

bool SystemDecodeByte(Charset charset, unsigned char byte, std::string &utf8) {
  iconv_t cd = iconv_open("UTF-8", IconvName(charset));
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw TableError(std::string("the system's iconv cannot convert from ") + IconvName(charset) +
                     ": " + std::strerror(errno));
  char in[1] = {static_cast<char>(byte)};
  char out[8];
  char *pIn = in, *pOut = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  const std::size_t done = iconv(cd, &pIn, &inLeft, &pOut, &outLeft);
  iconv_close(cd);
  // The descriptor is closed already, so both returns below leave nothing open; utf8 is untouched
  // on false.
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) return false;
  // iconv has moved pOut past what it wrote: latin1 0xE9 gives C3 A9, so two bytes are taken.
  utf8.assign(out, static_cast<std::size_t>(pOut - out));
  return true;
}

}  // namespace vrgcli

#endif  // !_WIN32
