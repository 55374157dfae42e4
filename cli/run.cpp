// run.cpp - `vrg`, the command line of the text table driver, as one
// routine that main() calls (and that a test program may call).
//
// Holds the one table of commands, which the parser and the usage line both
// read; each command's options, their help and its run are in its own file
// of cli/cmd (commands.h).  Parses the command line (CLI11), runs the one
// command named and turns its outcome into the exit status: 0 done, 1 a
// failure of the table or the input (one line on standard error), 2 a wrong
// command line (the message and the usage line).  Whatever it prints on
// standard output is checked (checked_output.h): a result that could not
// be written is a failure naming the system's reason.

#include "cli/run.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "cli/cmd/commands.h"
#include "cli/doc/generate.h"
#include "cli/errors.h"
#include "cli/output/checked_output.h"
#include "cli/progress.h"
#include "cli/system/console_win32.h"
#include "cli/system/system_calls.h"
#include "cli/table/driver_location.h"
#include "host/runtime_control.h"

namespace {

using vrgcli::CommandOptions;

struct Command {
  const char *name;
  const char *summary;    // in vrg --help's list, and atop the command's own help
  const char *arguments;  // after the name in the usage line
  void (*addOptions)(CLI::App &command, CommandOptions &o);
  int (*run)(const CommandOptions &command);
  bool loadsDriver;  // false: the command reads its file itself (sniff)
};

const char *const TABLE_ARGUMENTS = "TABLE --fields SPEC [options]";

// In the order vrg --help lists them; neighbours with the same arguments
// share one entry of the usage line.
const Command COMMANDS[] = {
    {"read", "print the records of TABLE", TABLE_ARGUMENTS, vrgcli::AddReadOptions, vrgcli::RunRead,
     true},
    {"write", "create TABLE from records on standard input", TABLE_ARGUMENTS,
     vrgcli::AddWriteOptions, vrgcli::RunWrite, true},
    {"info", "show what the driver tells about TABLE", TABLE_ARGUMENTS, vrgcli::AddInfoOptions,
     vrgcli::RunInfo, true},
    {"check", "report every line of TABLE whose record does not hold what the line says",
     TABLE_ARGUMENTS, vrgcli::AddCheckOptions, vrgcli::RunCheck, true},
    {"stat", "show per column of TABLE its longest value, blanks, range and distinct values",
     TABLE_ARGUMENTS, vrgcli::AddStatOptions, vrgcli::RunStat, true},
    {"sniff", "print a layout for FILE (mode, header, fields) that --fields @LAYOUT reads", "FILE",
     vrgcli::AddSniffOptions, vrgcli::RunSniff, false},
};
constexpr std::size_t COMMAND_COUNT = std::size(COMMANDS);

// "usage: vrg read|write|info|check|stat TABLE --fields SPEC [options]; vrg
// sniff FILE; vrg COMMAND --help".
std::string UsageLine() {
  std::string line = "usage: vrg ";
  for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
    const Command &c = COMMANDS[i];
    if (i > 0) line += std::strcmp(COMMANDS[i - 1].arguments, c.arguments) == 0 ? "|" : "; vrg ";
    line += c.name;
    if (i + 1 == COMMAND_COUNT || std::strcmp(COMMANDS[i + 1].arguments, c.arguments) != 0)
      line += std::string(" ") + c.arguments;
  }
  return line + "; vrg COMMAND --help";
}

// "read, write, info, check, stat or sniff".
std::string CommandNames() {
  std::string names;
  for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
    if (i > 0) names += i + 1 == COMMAND_COUNT ? " or " : ", ";
    names += COMMANDS[i].name;
  }
  return names;
}

const char *const VERSION = "1.1.0";

// The text the tool's own help ends with: the field list, then the
// commands at work in the order they are used - read, write, then sniff,
// whose layout check reads - so it is one text here rather than a piece in
// each command's file.  Each command's help ends with its own examples
// instead (its AddXxxOptions), never with this.
const char *const FOOTER = R"(
SPEC lists the fields in order, NAME:TYPE[:WIDTH[:DECIMALS]], for example
  NAME:C:20,CITY:C:15,AMOUNT:N:12:2,DUE:D,PAID:L
(C character, N numeric, D date, L logical), or @FILE to read it from FILE.
A layout file (as vrg sniff prints it) may also hold the option lines
--enclosure C, --blank, --header and --encoding E; the command line wins.
--fields auto sniffs TABLE itself.  An entry without a name (:C:20) is named
by the header line (--header), else FIELDn.
TABLE without an extension stands for TABLE.VRG.  -q (--quiet) silences the
notes on standard error; errors are always said.

Output of read: character values without their trailing blanks; --format json
gives one object per line with numbers as numbers, dates as "YYYY-MM-DD" or
null when empty and logicals as true/false.

Input of write: CSV with a header row naming the fields (an empty cell leaves
the field blank), or JSON lines.  Numbers, dates (YYYY-MM-DD or YYYYMMDD) and
logicals (true/false/T/F/Y/N) are checked; a bad record stops the write with
its line and field, and no table is left behind.

sniff prints a layout for a file that has none (mode, header line, fields),
in the form --fields @FILE reads back; what it cannot fit goes to stderr:
  vrg sniff prices.csv > prices.layout
  vrg read prices.csv --fields @prices.layout --format csv

check reports every line whose record would not hold exactly what the line
says, one line per finding, then a count per kind:
  vrg check prices.csv --fields @prices.layout --header

Exit status: 0 done, 1 a failure of the table or the input (for check:
findings), 2 a wrong command line.)";

// Edits between two option names, for the suggestion after a misspelling.
std::size_t Distance(const std::string &a, const std::string &b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The first option of the command line that `command` does not know, with
// the closest one it knows.  Looked for before parsing, because CLI11 would
// first complain of a required option that the misspelled one stood for.
// Words that are the values of options are passed over.
std::string UnknownOption(CLI::App &command, int argc, char **argv) {
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (word.size() < 2 || word[0] != '-' || word == "-") continue;
    // -n10 is -n with its value; --limit=10 is --limit with its own.
    const bool joined = word[1] != '-' && word.size() > 2;
    const std::string name = joined ? word.substr(0, 2) : word.substr(0, word.find('='));
    if (const CLI::Option *known = command.get_option_no_throw(name)) {
      if (known->get_items_expected_min() > 0 && name == word) ++i;  // its value
      continue;
    }
    if (name == "-h" || name == "--help") continue;
    std::string message = "unknown option " + name;
    std::string best;
    std::size_t bestDistance = 3;
    for (const CLI::Option *o : command.get_options()) {
      for (const std::string &l : o->get_lnames()) {
        const std::size_t d = Distance(name, "--" + l);
        if (d < bestDistance) bestDistance = d, best = "--" + l;
      }
    }
    if (!best.empty()) message += " (did you mean " + best + "?)";
    return message;
  }
  return {};
}

// CLI11's own words for a wrong command line, as a sentence that names
// the option: "--fields is required" becomes "read: give the fields
// (--fields SPEC)", "--enclosure excludes --blank" says to give one of
// them, a missing value or an unexpected word says which.  A validator's
// message (--limit, --format, --encoding) is the tool's own already.
std::string PlainParseError(const CLI::ParseError &e, const std::string &command,
                            const std::vector<std::string> &extras) {
  std::string text = e.what();
  const std::string prefix = command.empty() ? "" : command + ": ";
  if (dynamic_cast<const CLI::RequiredError *>(&e)) {
    if (text.rfind("A subcommand", 0) == 0 || command.empty())
      return "give a command (" + CommandNames() + ")";
    const std::string name = text.substr(0, text.find(' '));
    if (name == "TABLE") return prefix + "give TABLE, the table file";
    if (name == "FILE") return prefix + "give FILE, the file to lay out (- for standard input)";
    if (name == "--fields" || name == "-f")
      return prefix + "give the fields (--fields SPEC" +
             (command == "write" ? " or @FILE" : ", @FILE or auto") + ")";
    return prefix + "give " + name;
  }
  if (dynamic_cast<const CLI::ExcludesError *>(&e)) {
    const std::size_t cut = text.find(" excludes ");
    if (cut != std::string::npos)
      return text.substr(0, cut) + " and " + text.substr(cut + 10) + ": give one of them";
  }
  if (dynamic_cast<const CLI::ExtrasError *>(&e) && !extras.empty()) {
    std::string words;
    for (const std::string &w : extras) words += (words.empty() ? "\"" : " \"") + w + "\"";
    return prefix + "unexpected " + (extras.size() == 1 ? "argument " : "arguments ") + words +
           (command == "sniff" ? " (one FILE only)" : " (one TABLE only)");
  }
  if (dynamic_cast<const CLI::ArgumentMismatch *>(&e)) {
    const std::string name = text.substr(0, text.find(':'));
    if (text.find(" missing") != std::string::npos) {
      const std::size_t type = text.find(" required ");
      const std::size_t end = text.rfind(" missing");
      std::string value = type == std::string::npos ? "" : text.substr(type + 10, end - type - 10);
      return name + " needs a value" + (value.empty() ? "" : " (" + value + ")");
    }
  }
  return text;
}

// The usage when no command was given: one line a command, with its
// summary, then where more is said.
std::string CommandList() {
  std::string list = "usage: vrg COMMAND ..., one of\n";
  for (const Command &c : COMMANDS) {
    std::string name = c.name;
    name.resize(std::max<std::size_t>(name.size(), 7), ' ');
    list += std::string("  ") + name + " " + c.summary + "\n";
  }
  return list + "vrg COMMAND --help shows its options and examples; vrg --help says more";
}

int Fail(const std::string &message, int status) {
  vrgcli::Progress::ClearLine();  // the error takes the progress line's place
  vrgcli::sys::ShowError("vrg: " + message + "\n" +
                         (status == vrgcli::EXIT_USAGE ? UsageLine() + "\n" : ""));
  return status;
}

// Help and version text, through the checked standard output.
int PrintOf(const CLI::App &app, const CLI::Error &e) {
  std::ostringstream text;
  const int status = app.exit(e, text, std::cerr);
  vrgcli::CheckedOutput &out = vrgcli::CheckedOutput::Standard();
  out.Write(text.str());
  try {
    out.Finish(dynamic_cast<const CLI::CallForVersion *>(&e) ? "the version" : "the help text");
  } catch (const vrgcli::TableError &failed) {
    return Fail(failed.what(), vrgcli::EXIT_FAILED);
  }
  return status;
}

// Descriptors 0, 1 and 2 that the tool was started without are taken
// (standard input by /dev/null open for writing only, standard output and
// error by /dev/null open for reading only), so that no file the tool
// opens becomes one of them by chance, and a read or write of them fails
// (EBADF) as it would have on the closed descriptor.  Answers false, with
// errno, when one cannot be taken.
bool OccupyClosedStandardDescriptors() {
#ifndef _WIN32
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one: those below it are open.
    if (vrgcli::sys::Open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY) < 0)
      return false;
  }
#endif
  return true;
}

#if defined(_WIN32)
// The words of the command line, with the Windows way of asking for help,
// `vrg /?` or `vrg COMMAND /?`, as --help.  Nowhere else is a word that
// starts with / an option: it is a file's name (/data/t.vrg).
std::vector<char *> WithWindowsHelp(int argc, char **argv) {
  static char help[] = "--help";
  std::vector<char *> words(argv, argv + argc);
  const auto isCommand = [](const char *word) {
    return std::any_of(std::begin(COMMANDS), std::end(COMMANDS),
                       [word](const Command &c) { return std::strcmp(c.name, word) == 0; });
  };
  if (argc == 2 && std::strcmp(argv[1], "/?") == 0) words[1] = help;
  if (argc == 3 && isCommand(argv[1]) && std::strcmp(argv[2], "/?") == 0) words[2] = help;
  return words;
}
#endif

}  // namespace

namespace vrgcli {

int RunVrg(int argc, char **argv) {
#if defined(_WIN32)
  std::vector<char *> words = WithWindowsHelp(argc, argv);
  argv = words.data();
#endif
  if (!OccupyClosedStandardDescriptors()) {
    vrgcli::sys::ShowError(
        std::string("vrg: cannot take the place of a closed standard descriptor: ") +
        std::strerror(errno) + "\n");
    return vrgcli::EXIT_FAILED;
  }
  vrgcli::UseBinaryStandardStreams();
  CLI::App app{"vrg - read, write and describe text tables through the VIRGA driver", "vrg"};
  app.require_subcommand(1, 1);
  // CLI11 takes /name for --name on Windows; here a word that starts with /
  // is a file's name there as everywhere (`vrg /?` is the help, above).
  app.allow_windows_style_options(false);
  // Every option of every command, given twice, takes its last value, as
  // in most tools (a subcommand takes these defaults from the app).
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.set_version_flag("--version", std::string("vrg ") + VERSION);

  // Each command binds its options to a CommandOptions of its own, so that
  // each has its own defaults.
  std::array<CommandOptions, COMMAND_COUNT> options;
  std::array<CLI::App *, COMMAND_COUNT> subcommands{};
  for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
    subcommands[i] = app.add_subcommand(COMMANDS[i].name, COMMANDS[i].summary);
    subcommands[i]->group("Commands");
    subcommands[i]->allow_windows_style_options(false);
    COMMANDS[i].addOptions(*subcommands[i], options[i]);
  }
  // Only now: a subcommand made after it would take it as its own footer.
  app.footer(FOOTER);

  // Hidden: the build makes the man page and completions from this App.
  if (argc == 3 && std::strcmp(argv[1], "--generate") == 0)
    return vrgcli::Generate(app, argv[2], std::string("vrg ") + VERSION);

  // CLI11 would call an unknown command a missing one.
  const std::string first = argc > 1 ? argv[1] : "";
  std::size_t named = 0;
  while (named < COMMAND_COUNT && first != COMMANDS[named].name) ++named;
  if (named < COMMAND_COUNT) {
    const std::string unknown = UnknownOption(*subcommands[named], argc, argv);
    if (!unknown.empty()) return Fail(unknown, vrgcli::EXIT_USAGE);
  } else if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" &&
             first != "--version") {
    return Fail("unknown option " + first + " (before it, a command: " + CommandNames() + ")",
                vrgcli::EXIT_USAGE);
  } else if (!first.empty() && first[0] != '-') {
    return Fail("unknown command \"" + first + "\" (" + CommandNames() + ")", vrgcli::EXIT_USAGE);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return PrintOf(app, e);
  } catch (const CLI::CallForAllHelp &e) {
    return PrintOf(app, e);
  } catch (const CLI::CallForVersion &e) {
    return PrintOf(app, e);
  } catch (const CLI::ParseError &e) {
    const std::string command = named < COMMAND_COUNT ? COMMANDS[named].name : "";
    const std::vector<std::string> extras =
        named < COMMAND_COUNT ? subcommands[named]->remaining() : app.remaining();
    const std::string message = PlainParseError(e, command, extras);
    if (command.empty() && dynamic_cast<const CLI::RequiredError *>(&e)) {
      vrgcli::sys::ShowError("vrg: " + message + "\n" + CommandList() + "\n");
      return vrgcli::EXIT_USAGE;
    }
    return Fail(message, vrgcli::EXIT_USAGE);
  }

  try {
    // The help, the version and a wrong command line need no runtime.
    vrgcli::LoadRuntime();
    // The tool needs no record of the runtime's calls; kept, they would grow
    // with the size of every table read.
    brelom::SetRecording(false);
    for (std::size_t i = 0; i < COMMAND_COUNT; ++i) {
      if (!subcommands[i]->parsed()) continue;
      if (COMMANDS[i].loadsDriver) vrgcli::LocateDriver(options[i].driver);
      return COMMANDS[i].run(options[i]);
    }
    return Fail("give a command (" + CommandNames() + ")",
                vrgcli::EXIT_USAGE);  // CLI11 has said so
  } catch (const vrgcli::UsageError &e) {
    return Fail(e.what(), vrgcli::EXIT_USAGE);
  } catch (const vrgcli::InputError &e) {
    return Fail(e.what(), vrgcli::EXIT_FAILED);
  } catch (const vrgcli::TableError &e) {
    return Fail(e.what(), vrgcli::EXIT_FAILED);
  } catch (const std::exception &e) {
    return Fail(e.what(), vrgcli::EXIT_FAILED);
  }
}

}  // namespace vrgcli
