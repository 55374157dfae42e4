// notes.cpp - the notes of `vrg` on standard error, silenced by -q.

#include "cli/notes.h"

#include <algorithm>
#include <cstdio>

#include "cli/progress.h"
#include "cli/system/console_win32.h"

namespace vrgcli {
namespace {

bool quietNotes = false;
// Not owned: the vector must outlive its capture, up to the next CaptureNotes call.
std::vector<CapturedNote> *captured = nullptr;

std::string LineOf(const std::string &file, const std::string &text) {
  return file.empty() ? "vrg: " + text + "\n" : "vrg: " + file + ": " + text + "\n";
}

void Say(const std::string &line) {
  Progress::ClearLine();  // a note never lands inside the progress line
  sys::ShowError(line);
}

// Shared by all ReplayNotes calls in the process, so a key seen in one piece's notes also silences
// it in later pieces.
std::vector<std::string> &KeysSaid() {
  static std::vector<std::string> keys;
  return keys;
}

}  // namespace

void SetQuiet(bool quiet) {
  quietNotes = quiet;
}

void Note(const std::string &file, const std::string &text) {
  NoteOnce("", file, text);
}

// The key is not checked here: uncaptured, each call prints; captured, it is only stored for
// ReplayNotes to compare.
void NoteOnce(const std::string &key, const std::string &file, const std::string &text) {
  if (quietNotes) return;
  if (captured) {
    captured->push_back({key, LineOf(file, text)});
    return;
  }
  Say(LineOf(file, text));
}

void CaptureNotes(std::vector<CapturedNote> *into) {
  captured = into;
}

void ReplayNotes(const std::vector<CapturedNote> &notes) {
  for (const CapturedNote &note : notes) {
    // Notes keyed a, empty, a print the first two lines: an empty key skips the lookup and is not
    // recorded.
    if (!note.key.empty()) {
      std::vector<std::string> &said = KeysSaid();
      if (std::find(said.begin(), said.end(), note.key) != said.end()) continue;
      said.push_back(note.key);
    }
    Say(note.line);
  }
}

}  // namespace vrgcli
