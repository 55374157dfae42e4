// notes.cpp - the notes of `vrg` on standard error, silenced by -q.

#include "cli/notes.h"

#include <cstdio>

#include "cli/progress.h"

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
  if (file.empty()) {
    std::fprintf(stderr, "vrg: %s\n", text.c_str());
  } else {
    std::fprintf(stderr, "vrg: %s: %s\n", file.c_str(), text.c_str());
  }
}

}  // namespace vrgcli
