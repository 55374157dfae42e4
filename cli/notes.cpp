// notes.cpp - the notes of `vrg` on standard error, silenced by -q.

#include "cli/notes.h"

#include <cstdio>

#include "cli/progress.h"
#include "cli/system/console_win32.h"

namespace vrgcli {
namespace {

bool quietNotes = false;

}  // namespace

void SetQuiet(bool quiet) {
  quietNotes = quiet;
}

void Note(const std::string &file, const std::string &text) {
  if (quietNotes) return;
  Progress::ClearLine();  // a note never lands inside the progress line
  sys::ShowError("vrg: " + (file.empty() ? "" : file + ": ") + text + "\n");
}

}  // namespace vrgcli
