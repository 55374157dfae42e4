// console_win32.h - the tool's text on a Windows console, shown as the
// characters it holds.
//
// vrg writes UTF-8.  A Windows console shows bytes in its own code page
// (a UTF-8 "Estée" would read "EstÃ©e"), so where standard output or
// standard error is a console - GetConsoleMode succeeds on its handle -
// the text is converted to UTF-16 and written with WriteConsoleW; a file or
// a pipe gets the bytes as they are.  This is the one place that decides:
// the system-call table (sys::Write, sys::FileWrite) asks it for
// descriptors 1 and 2, and every message on standard error goes through
// ShowError.  Natively no stream is a console here: a terminal takes the
// bytes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vrgcli::sys {

// UTF-8 shown in pieces, as UTF-16 units.  A sequence split across two
// pieces is kept from the first and shown with the second; a byte that
// starts no valid sequence is shown as U+FFFD (on the console only: a file
// always gets the bytes).
class ConsolePieces {
 public:
  // The units of the bytes kept from the piece before followed by `piece`,
  // up to a sequence that the next piece may complete, which is kept.
  std::u16string Take(std::string_view piece);
  bool Holding() const { return !kept_.empty(); }

 private:
  std::string kept_;
};

// Whether descriptor `fd` (1 or 2; any other answers false) is a console.
// Asked once per descriptor: the process keeps its standard streams.
bool IsConsole(int fd);

// Shows `size` bytes of UTF-8 on the console of `fd` (IsConsole(fd)):
// answers `size` (a split sequence's first bytes are kept for the next
// write), or -1 with errno set when the console refuses the text.
ssize_t WriteConsoleText(int fd, const void *buffer, std::size_t size);

// `text` on standard error: on a console as characters, elsewhere the
// bytes as they are.  Messages are never counted by a fault plan.
void ShowError(std::string_view text);

}  // namespace vrgcli::sys
