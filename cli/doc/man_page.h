// man_page.h - the manual page vrg(1), in roff (the man macros), made
// from the tool's own table of commands (command_doc.h).
#pragma once

#include <string>

#include "cli/doc/command_doc.h"

namespace vrgcli::doc {

// The page: NAME, SYNOPSIS (one line per command), DESCRIPTION, a section
// per command with its arguments and options, the tool's own OPTIONS, and
// the help screens' closing text as NOTES, line for line.  Every text is
// escaped for roff, so that no description can read as a request.
std::string ManPage(const ToolDoc &tool);

}  // namespace vrgcli::doc
