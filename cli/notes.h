// notes.h - the one way `vrg` says a note: a word on standard error that
// names what the tool did to a value or a line (a byte order mark skipped,
// a header line passed, a number printed rounded), as opposed to an error,
// which ends the command (errors.h).
//
// Every note goes through Note, which prints "vrg: FILE: text" (or
// "vrg: text" when no file is named) unless -q/--quiet asked for silence.
// Errors are printed whatever -q says.
#pragma once

#include <string>

namespace vrgcli {

// -q/--quiet: no note is printed from now on.  Set once, before the
// command runs.
void SetQuiet(bool quiet);

// Prints "vrg: FILE: text" on standard error, or "vrg: text" when `file`
// is empty, unless quiet.
void Note(const std::string &file, const std::string &text);

}  // namespace vrgcli
