// generate.h - the hidden `vrg --generate man|bash|zsh`: the man page or a
// completion script made from the App the tool has just built, printed on
// standard output.  The build runs it to make the installed files, so
// that they name exactly the commands and options the parser takes.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace vrgcli {

// Prints the document `what` names ("man", "bash" or "zsh") for `app`
// through the checked standard output and answers the exit status: 0,
// 1 when it could not be written (the reason on standard error), 2 for
// another word.
int Generate(const CLI::App &app, const std::string &what, const std::string &version);

}  // namespace vrgcli
