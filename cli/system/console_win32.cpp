// console_win32.cpp - text on a Windows console: the choice between the
// bytes and the characters, and the piecewise conversion (see
// console_win32.h).

#include "cli/system/console_win32.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/utf8.h"
#include "base/wide_text.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

namespace vrgcli::sys {

// Turns UTF-8 output into UTF-16 units for a Windows console, and elsewhere reports that no
// descriptor is one. A write passes its bytes through the ConsolePieces of its descriptor, which
// holds back an unfinished sequence, and hands the resulting units to WriteConsoleW. If the first
// piece ends in C3 and the next starts with A9, the first call keeps C3 and the second yields the
// single unit for é.
std::u16string ConsolePieces::Take(std::string_view piece) {
  kept_.append(piece);
  const std::string_view text(kept_.data(), kept_.size() - base::Utf8TailToKeep(kept_));
  std::u16string units;
  units.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = base::Utf8SequenceAt(text.substr(i));
    if (length == 0) {
      units.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    base::Utf8ToUtf16(text.substr(i, length), units);
    i += length;
  }
  // Erased only after the loop, because text is a view into kept_; what remains is the unfinished
  // tail.
  kept_.erase(0, text.size());
  return units;
}

#if defined(_WIN32)
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "WriteConsoleW takes UTF-16 units");

ConsolePieces pieces[3];             // by descriptor; 0 unused
int consoleState[3] = {-1, -1, -1};  // -1 not asked yet, 0 no, 1 a console

HANDLE HandleOf(int fd) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

}  // namespace

bool IsConsole(int fd) {
  if (fd != 1 && fd != 2) return false;
  // Only 1 and 2 get this far, so fd is a valid index into the three-element arrays.
  if (consoleState[fd] < 0) {
    DWORD mode = 0;
    const HANDLE h = HandleOf(fd);
    consoleState[fd] = h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? 1 : 0;
  }
  return consoleState[fd] == 1;
}

ssize_t WriteConsoleText(int fd, const void *buffer, std::size_t size) {
  const std::u16string units =
      pieces[fd].Take(std::string_view(static_cast<const char *>(buffer), size));
  const HANDLE h = HandleOf(fd);
  // When the whole piece was held back there are no units, the loop is skipped and the caller
  // still sees size bytes accepted.
  for (std::size_t done = 0; done < units.size();) {
    // The console takes a bounded amount at a time.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(units.size() - done, 8192));
    DWORD written = 0;
    // Zero units written counts as a failure too, since done would not advance and the loop would
    // never end.
    if (!WriteConsoleW(h, reinterpret_cast<const wchar_t *>(units.data() + done), chunk, &written,
                       nullptr) ||
        written == 0) {
      errno = EIO;
      return -1;
    }
    done += written;
  }
  return static_cast<ssize_t>(size);
}

void ShowError(std::string_view text) {
  if (IsConsole(2)) {
    // Text still buffered in stderr goes out first, as the console write bypasses the stream.
    std::fflush(stderr);
    WriteConsoleText(2, text.data(), text.size());
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);  // a message is out before whatever follows it
}
#else
bool IsConsole(int) {
  return false;
}

ssize_t WriteConsoleText(int, const void *, std::size_t) {
  errno = ENOTTY;
  return -1;
}

void ShowError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}
#endif

}  // namespace vrgcli::sys
