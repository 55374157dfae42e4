// completion.h - the bash and zsh completions of the tool, made from its
// own table of commands (command_doc.h).
#pragma once

#include <string>

#include "cli/doc/command_doc.h"

namespace vrgcli::doc {

// A bash script defining _vrg and binding it to the tool's name with
// `complete`: the first word completes to a command or the tool's own
// options; after a command, a word starting with '-' to that command's
// options, the value of an option with choices to those choices, the
// value of an option that takes a number or a checked word to nothing,
// and anything else to file names.  It needs nothing but bash (no
// bash-completion helpers).
std::string BashCompletion(const ToolDoc &tool);

// The same as a zsh completion function (#compdef), for a folder on
// $fpath: commands and options with their descriptions.
std::string ZshCompletion(const ToolDoc &tool);

}  // namespace vrgcli::doc
