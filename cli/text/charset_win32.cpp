// charset_win32.cpp - one byte of a single-byte character set in UTF-8, by
// the Windows code page conversions.
#ifdef _WIN32

#include <windows.h>

#include "cli/errors.h"
#include "cli/text/charset_platform.h"

namespace vrgcli {
namespace {

UINT CodePage(Charset charset) {
  switch (charset) {
    case Charset::LATIN1:
      return 28591;
    case Charset::CP437:
      return 437;
    case Charset::CP850:
      return 850;
    case Charset::CP1252:
      return 1252;
    default:
      return CP_UTF8;
  }
}

}  // namespace

bool SystemDecodeByte(Charset charset, unsigned char byte, std::string &utf8) {
  const UINT page = CodePage(charset);
  if (!IsValidCodePage(page))
    throw TableError("this system has no conversion for code page " + std::to_string(page));
  // Windows maps the five bytes that code page 1252 leaves unassigned to
  // the C1 controls; they are no characters of it, as iconv has it too.
  if (charset == Charset::CP1252 &&
      (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D))
    return false;
  const char in[1] = {static_cast<char>(byte)};
  wchar_t wide[2];
  const int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, in, 1, wide, 2);
  if (n <= 0) return false;
  char out[8];
  const int m = WideCharToMultiByte(CP_UTF8, 0, wide, n, out, sizeof out, nullptr, nullptr);
  if (m <= 0) return false;
  utf8.assign(out, static_cast<std::size_t>(m));
  return true;
}

}  // namespace vrgcli

#endif  // _WIN32
