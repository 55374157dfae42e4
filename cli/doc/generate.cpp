// generate.cpp - vrg --generate (see generate.h).

#include "cli/doc/generate.h"

#include <cstdio>

#include "cli/doc/command_doc.h"
#include "cli/doc/completion.h"
#include "cli/doc/man_page.h"
#include "cli/errors.h"
#include "cli/output/checked_output.h"

namespace vrgcli {

// Reads the App into a ToolDoc, passes that to the maker `what` selects and writes the result
// through CheckedOutput. The text is complete before any of it is written, so an unknown word
// returns with standard output untouched.
int Generate(const CLI::App &app, const std::string &what, const std::string &version) {
  const doc::ToolDoc tool = doc::DescribeTool(app, version);
  std::string text;
  if (what == "man")
    text = doc::ManPage(tool);
  else if (what == "bash")
    text = doc::BashCompletion(tool);
  else if (what == "zsh")
    text = doc::ZshCompletion(tool);
  else {
    std::fprintf(stderr, "vrg: --generate takes man, bash or zsh, not \"%s\"\n", what.c_str());
    return EXIT_USAGE;
  }
  CheckedOutput &out = CheckedOutput::Standard();
  out.Write(text);
  // A TableError from finishing the output ends here as a message and a status, not in the caller.
  try {
    out.Finish("the " + what + " document");
  } catch (const TableError &e) {
    std::fprintf(stderr, "vrg: %s\n", e.what());
    return EXIT_FAILED;
  }
  return 0;
}

}  // namespace vrgcli
