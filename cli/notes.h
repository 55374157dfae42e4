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
#include <vector>

namespace vrgcli {

// -q/--quiet: no note is printed from now on.  Set once, before the
// command runs.
void SetQuiet(bool quiet);

// Prints "vrg: FILE: text" on standard error, or "vrg: text" when `file`
// is empty, unless quiet.
void Note(const std::string &file, const std::string &text);

// A note said once per file, such as one per column: `key` names what it
// is about.  A command in one process says it once itself; a command whose
// pieces are worked by several processes has each piece say it once, and
// its parent prints the first of each key (ReplayNotes).
void NoteOnce(const std::string &key, const std::string &file, const std::string &text);

// While a capture is set, notes are kept in it, whole lines as printed,
// instead of printed: a worker's notes go back to its parent with its
// piece's result.  nullptr prints them again.
struct CapturedNote {
  std::string key;   // empty: every time
  std::string line;  // "vrg: FILE: text\n"
};
void CaptureNotes(std::vector<CapturedNote> *into);
// Prints `notes` in order as Note would have; a note with a key only the
// first time the key is seen in this process.
void ReplayNotes(const std::vector<CapturedNote> &notes);

}  // namespace vrgcli
