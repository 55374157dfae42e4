// message.h - the bytes of a job and of its result: numbers and strings
// put one after the other and taken back in the same order, and a
// command's failure carried from a worker to its parent.
//
// Both ends are the same program, so the form is only this program's own:
// numbers as 8 bytes little-endian, a string as its length and its bytes.
// A message taken past its end is the program's own fault and throws
// TableError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/notes.h"

namespace vrgcli::parallel {

class MessageWriter {
 public:
  explicit MessageWriter(std::string &into) : into_(into) {}
  MessageWriter &Number(std::uint64_t n) {
    for (int i = 0; i < 8; ++i, n >>= 8) into_.push_back(static_cast<char>(n & 0xFF));
    return *this;
  }
  MessageWriter &Text(std::string_view s) {
    Number(s.size());
    into_.append(s);
    return *this;
  }

 private:
  std::string &into_;
};

class MessageReader {
 public:
  explicit MessageReader(std::string_view from) : from_(from) {}
  std::uint64_t Number();
  std::string_view Text();  // a view into the message
  bool AtEnd() const { return at_ == from_.size(); }

 private:
  std::string_view from_;
  std::size_t at_ = 0;
};

// A command's failure as its exception said it: which of the errors of
// cli/errors.h (or another exception, carried as a TableError's words
// are) and its message.
struct Failure {
  enum Kind : std::uint64_t { NONE, USAGE, INPUT, TABLE, OTHER } kind = NONE;
  std::string message;
};

// Runs `body`, keeping what it throws of a command's failures in `failure`
// (NONE when it returned).
void CatchFailure(const std::function<void()> &body, Failure &failure);
void PutFailure(MessageWriter &out, const Failure &failure);
Failure TakeFailure(MessageReader &in);
// Throws the failure as the command would have thrown it; nothing for NONE.
void Rethrow(const Failure &failure);

// A worker's captured notes (notes.h), carried to its parent in order.
void PutNotes(MessageWriter &out, const std::vector<CapturedNote> &notes);
std::vector<CapturedNote> TakeNotes(MessageReader &in);

}  // namespace vrgcli::parallel
