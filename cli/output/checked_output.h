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

  // Creates the file `path` (or truncates it; a symbolic link there is
  // not followed), named `name` in messages.  Throws TableError naming
  // the system's reason when it cannot.
  CheckedOutput(const std::string &path, std::string name);
  ~CheckedOutput();  // closes a file of its own that Finish did not
  CheckedOutput(const CheckedOutput &) = delete;
  CheckedOutput &operator=(const CheckedOutput &) = delete;

  // Appends `text`; false once this output has failed.
  bool Write(std::string_view text);
  // Flushes what stdio holds and, for a file of its own, closes it.
  // Throws TableError "NAME: cannot write WHAT: REASON" when a write, the
  // flush or the close failed.
  void Finish(const std::string &what);

  bool Failed() const { return error_ != 0; }
  const std::string &Name() const { return name_; }

 private:
  CheckedOutput(std::FILE *file, std::string name) : file_(file), name_(std::move(name)) {}
  void Failure();  // keeps errno as the first failure's reason

  std::FILE *file_;
  std::string name_;
  bool owned_ = false;
  int error_ = 0;
};

}  // namespace vrgcli
