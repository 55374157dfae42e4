// checked_output.h - the one way the tool writes its results: the records,
// a layout, the findings, the driver's answers, help and version text to
// standard output, and the records of read -o to their file.
//
// Every write goes through the table of system calls (system_calls.h), and
// the first failure is kept with the system's reason (its errno), so that
// a result that did not reach its file ends in an error naming why, never
// in a silent exit 0.  After a failure nothing more is written.  The
// writes go through stdio, which may report a failed write only when it
// flushes: a result is known to be out only after Finish.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vrgcli {

class CheckedOutput {
 public:
  // The process's standard output, named "standard output" in messages.
  static CheckedOutput &Standard();

  // A stream its owner opened and closes (read -o's file, which its
  // target creates new and puts in place), named `name` in messages.
  CheckedOutput(std::FILE *file, std::string name) : file_(file), name_(std::move(name)) {}
  CheckedOutput(const CheckedOutput &) = delete;
  CheckedOutput &operator=(const CheckedOutput &) = delete;

  // Appends `text`; false once this output has failed.
  bool Write(std::string_view text);
  // Flushes what stdio holds.  Throws TableError "NAME: cannot write WHAT: REASON" when a write,
  // the flush or the close failed.
  void Finish(const std::string &what);
  // Flushes what stdio holds; false, with Reason(), when a write or the
  // flush failed (for a caller whose message says more than Finish's).
  bool Flush();

  bool Failed() const { return error_ != 0; }
  std::string Reason() const;  // the system's words for the first failure
  const std::string &Name() const { return name_; }

 private:
  void Failure();  // keeps errno as the first failure's reason

  std::FILE *file_;
  std::string name_;
  int error_ = 0;
};

}  // namespace vrgcli
