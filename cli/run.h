// run.h - the whole of `vrg`: main() is this routine, and a test program
// may run the same tool in its own process (with a fault plan set).
#pragma once

namespace vrgcli {

// Runs the command line `argv` and answers the exit status: 0 done, 1 a
// failure (one line on standard error), 2 a wrong command line.
int RunVrg(int argc, char **argv);

}  // namespace vrgcli
