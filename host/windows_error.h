// windows_error.h - the system's words for a Windows error number, the one
// form in which the host and the tool print one.
//
// WindowsErrorText(126) is "error 126: The specified module could not be
// found." - the number, then the system's message in UTF-8 as
// FormatMessageW gives it, without the line end it ends with; the number
// alone where the system has no words for it.  Windows only.
#pragma once

#if defined(_WIN32)
#include <windows.h>

#include <string>
#include <string_view>

#include "base/wide_text.h"

namespace host {

inline std::string WindowsErrorText(DWORD code) {
  std::string text = "error " + std::to_string(code);
  wchar_t *words = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t *>(&words), 0, nullptr);
  if (n == 0 || words == nullptr) return text;
  std::wstring_view message(words, n);
  // The message ends its line (CR LF), some with blanks before it.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'\t'))
    message.remove_suffix(1);
  std::string utf8;
  if (!message.empty() && base::Utf16ToUtf8(message, utf8)) text += ": " + utf8;
  LocalFree(words);
  return text;
}

}  // namespace host
#endif
