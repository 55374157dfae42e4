// errors.h - the three ways a `vrg` command fails, and the exit status
// each one ends with.
//
// A command throws one of these; main prints its message as one line on
// standard error and exits with its status.  Nothing is printed elsewhere,
// so every failure is reported exactly once.
#pragma once

#include <stdexcept>
#include <string>

namespace vrgcli {

// The command line itself is wrong (an option, the field spec, a value of
// an option).  Exit status 2, and the usage line is printed after it.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A record of the input cannot be stored: the message names the input line
// and the field.  Exit status 1.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The driver refused or failed an operation, or a file could not be used.
// The message names the file, the operation and the failure.  Exit status 1.
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int EXIT_FAILED = 1;  // InputError, TableError
constexpr int EXIT_USAGE = 2;   // UsageError

}  // namespace vrgcli
