// exit_cleanup.h - temporary files that go on every exit that can run
// code.
//
// A temporary file (a table being written, a copy of standard input) is
// registered while it exists.  Normal returns and exceptions remove it
// through its owner's destructor; a signal that ends the process (an
// interrupt, a quit, a broken pipe, a crash) removes every registered file
// in the handler, which then ends the process by the same signal, so the
// exit status says what happened.  Only SIGKILL and a power cut can leave
// one behind.
#pragma once

#include <string>

namespace vrgcli {

// Registers `path` for removal (rmdir when `folder`); answers its slot, or
// -1 when no slot is free (the file is then left to its owner alone).
int RemoveOnExit(const std::string &path, bool folder = false);

// The file at `slot` is gone or kept: the handler leaves it alone.
void Forget(int slot);

}  // namespace vrgcli
