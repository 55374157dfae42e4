// command_doc.h - the commands and options of the tool as the parser holds
// them, read off the CLI11 App that RunVrg builds, for the man page and
// the shell completions (man_page.h, completion.h).
//
// Nothing here is written by hand: every name, value, choice and
// description comes from the App, so that the documents made from it name
// exactly what the parser accepts.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace vrgcli::doc {

struct OptionDoc {
  std::vector<std::string> names;    // "-o", "--output"; empty for a positional argument
  std::string argument;              // a positional argument's name ("TABLE")
  std::string value;                 // the value's name ("N", "TEXT"); empty for a flag
  std::vector<std::string> choices;  // the only values the option takes, when it says
  bool fileValue = false;  // the value may be a file's name (a plain TEXT, no check named)
  bool required = false;
  std::string description;
};

struct CommandDoc {
  std::string name;
  std::string summary;
  std::vector<OptionDoc> arguments;  // positional, in order
  std::vector<OptionDoc> options;    // in the order of the command's help
};

struct ToolDoc {
  std::string name;                // "vrg"
  std::string description;         // the App's own, without a leading "NAME - "
  std::string version;             // "vrg 1.1.0"
  std::string footer;              // the text every help screen ends with
  std::vector<OptionDoc> options;  // the tool's own (--help, --version)
  std::vector<CommandDoc> commands;
};

// Reads `app` (its subcommands in the order they were added).
ToolDoc DescribeTool(const CLI::App &app, const std::string &version);

}  // namespace vrgcli::doc
