// charset_platform.h - the one thing `vrg` asks of the system's character
// set conversion: what one byte of a single-byte character set is in UTF-8.
//
// Natively the system's iconv answers (charset_iconv.cpp); a Windows build
// asks MultiByteToWideChar and WideCharToMultiByte (charset_win32.cpp).
// Everything else about encodings (tables, UTF-8, the conversions of whole
// values) is built on this in encoding.cpp, so both builds behave alike.
#pragma once

#include <string>

namespace vrgcli {

enum class Charset { UTF8, LATIN1, CP437, CP850, CP1252 };

// Sets `utf8` to the UTF-8 form of `byte` in `charset` (a single-byte set,
// never UTF8) and answers true; answers false when the byte is no
// character of the set.  Throws TableError when the system has no
// conversion for the set at all.
bool SystemDecodeByte(Charset charset, unsigned char byte, std::string &utf8);

}  // namespace vrgcli
