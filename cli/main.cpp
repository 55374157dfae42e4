// main.cpp - `vrg`, the command line of the text table driver.
//
// Parses the command line (CLI11), runs one command and turns its outcome
// into the exit status: 0 done, 1 a failure of the table or the input
// (one line on standard error), 2 a wrong command line (the message and
// the usage line).

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/cmd/commands.h"
#include "cli/errors.h"
#include "cli/table/driver_location.h"
#include "cli/text/encoding.h"
#include "host/runtime_control.h"

namespace {

using vrgcli::CommandOptions;

const char *const USAGE =
    "usage: vrg read|write|info|check TABLE --fields SPEC [options]; vrg sniff FILE; "
    "vrg COMMAND --help";

const char *const VERSION = "1.1.0";

const char *const FOOTER = R"(
SPEC lists the fields in order, NAME:TYPE[:WIDTH[:DECIMALS]], for example
  NAME:C:20,CITY:C:15,AMOUNT:N:12:2,DUE:D,PAID:L
(C character, N numeric, D date, L logical), or @FILE to read it from FILE.
A layout file (as vrg sniff prints it) may also hold the option lines
--enclosure C, --blank, --header and --encoding E; the command line wins.
--fields auto sniffs TABLE itself.  An entry without a name (:C:20) is named
by the header line (--header), else FIELDn.
TABLE without an extension stands for TABLE.VRG.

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

// A count of 0 or more.
CLI::Validator CountValidator(const std::string &what) {
  return CLI::Validator(
      [what](std::string &n) {
        return !n.empty() && n.find_first_not_of("0123456789") == std::string::npos
                   ? std::string()
                   : "a count of " + what + " is 0 or more, not " + n;
      },
      "N");
}

// Options every command takes.
void AddTableOptions(CLI::App &sub, CommandOptions &o) {
  sub.add_option("TABLE", o.table, "the table file")->required();
  sub.add_option("--fields", o.fields,
                 "the fields in order: SPEC, @FILE (a layout, as vrg sniff prints it) or auto "
                 "(sniff TABLE itself): --fields @prices.layout")
      ->required();
  auto *enclosure = sub.add_option("--enclosure", o.options.enclosure,
                                   "the byte that encloses character values (default \"), "
                                   "one byte or 0xNN");
  auto *blank = sub.add_flag("--blank", o.options.blank,
                             "blank mode: values separated by blanks, nothing enclosed");
  enclosure->excludes(blank);
  sub.add_flag(
      "--translate", o.options.translate,
      "host setting 1: the driver translates bytes 0x80 to 0xFF between the file "
      "(ISO 8859-1) and the host's code page 437 on every transfer; widths and values "
      "are the host's bytes; no conversion to UTF-8, which --encoding makes (--translate)");
  sub.add_option("--driver", o.driver,
                 "the driver library (default: VIRGA.RDD beside vrg.exe or in the folder above "
                 "it on Windows; the build's library elsewhere)");
}

// --encoding, for the commands that convert character values.
void AddEncoding(CLI::App &sub, CommandOptions &o) {
  sub.add_option("--encoding", o.encoding,
                 "the character set of the table's bytes: utf-8 (default), latin1, cp437, "
                 "cp850 or cp1252; widths stay in bytes of it (--encoding cp1252)")
      ->check(CLI::Validator(
          [](std::string &name) {
            return vrgcli::CharsetNamed(name) ? std::string()
                                              : name + " is not one of " + vrgcli::CHARSET_NAMES;
          },
          "E"));
}

// --skip and --header: lines before the first record.
void AddLeadingLines(CLI::App &sub, CommandOptions &o) {
  sub.add_option("--skip", o.skip, "skip N lines before the first record (--skip 2)")
      ->check(CountValidator("lines"));
  sub.add_flag("--header", o.header,
               "line 1 (after --skip) names the fields and is no record (--header)");
}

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
    const std::string name = word.substr(0, word.find('='));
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

int Fail(const std::string &message, int status) {
  std::fprintf(stderr, "vrg: %s\n", message.c_str());
  if (status == vrgcli::EXIT_USAGE) std::fprintf(stderr, "%s\n", USAGE);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  vrgcli::UseBinaryStandardStreams();
  // The tool needs no record of the runtime's calls; kept, they would grow
  // with the size of every table read.
  brelom::SetRecording(false);
  CLI::App app{"vrg - read, write and describe text tables through the VIRGA driver", "vrg"};
  app.footer(FOOTER);
  app.require_subcommand(1, 1);
  app.set_version_flag("--version", std::string("vrg ") + VERSION);

  CommandOptions o;
  o.format = "table";
  auto *read = app.add_subcommand("read", "print the records of TABLE");
  AddTableOptions(*read, o);
  read->add_option("--format", o.format, "table (default), csv or json")
      ->check(CLI::IsMember({"table", "csv", "json"}));
  read->add_option("--limit", o.limit, "stop after N records")->check(CountValidator("records"));
  AddEncoding(*read, o);
  AddLeadingLines(*read, o);
  read->add_option("--offset", o.offset, "start after N records (--offset 100 --limit 10)")
      ->check(CountValidator("records"));
  read->add_option("--select", o.select,
                   "print only these fields, in this order (--select NAME,AMOUNT)");
  read->add_flag("--count", o.count, "print only the number of records (--count)");
  read->add_option("-o,--output", o.output,
                   "write to FILE instead of standard output, whole or not at all (-o out.csv)");

  auto *write = app.add_subcommand("write", "create TABLE from records on standard input");
  AddTableOptions(*write, o);
  write->add_option("--format", o.format, "csv (default) or json")
      ->check(CLI::IsMember({"csv", "json"}));

  AddEncoding(*write, o);
  write->add_flag("--no-header", o.noHeader,
                  "CSV input without a header row: its columns are the fields in order "
                  "(--no-header)");

  auto *info = app.add_subcommand("info", "show what the driver tells about TABLE");
  AddTableOptions(*info, o);

  auto *check = app.add_subcommand(
      "check", "report every line of TABLE whose record does not hold what the line says");
  AddTableOptions(*check, o);
  AddEncoding(*check, o);
  AddLeadingLines(*check, o);
  check
      ->add_option("--format", o.format,
                   "text (default), or json: one object per finding and a summary (--format json)")
      ->check(CLI::IsMember({"text", "json"}));

  auto *sniff = app.add_subcommand(
      "sniff", "print a layout for FILE (mode, header, fields) that --fields @LAYOUT reads");
  sniff
      ->add_option("FILE", o.table,
                   "the file, - for standard input; read whole when small, else a sample "
                   "(vrg sniff prices.csv > prices.layout)")
      ->required();

  // CLI11 would call an unknown command a missing one.
  const std::string first = argc > 1 ? argv[1] : "";
  if (!first.empty() && first[0] != '-' && first != "read" && first != "write" && first != "info" &&
      first != "check" && first != "sniff")
    return Fail("unknown command \"" + first + "\" (read, write, info, check or sniff)",
                vrgcli::EXIT_USAGE);

  for (CLI::App *command : {read, write, info, check, sniff}) {
    if (first != command->get_name()) continue;
    const std::string unknown = UnknownOption(*command, argc, argv);
    if (!unknown.empty()) return Fail(unknown, vrgcli::EXIT_USAGE);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    std::string message = e.what();
    return Fail(message, vrgcli::EXIT_USAGE);
  }

  try {
    if (!sniff->parsed()) vrgcli::LocateDriver(o.driver);  // sniff reads the file alone
    if (read->parsed()) return vrgcli::RunRead(o);
    if (write->parsed()) {
      if (o.format == "table") o.format = "csv";
      return vrgcli::RunWrite(o);
    }
    if (check->parsed()) {
      if (o.format == "table") o.format = "text";
      return vrgcli::RunCheck(o);
    }
    if (sniff->parsed()) return vrgcli::RunSniff(o);
    return vrgcli::RunInfo(o);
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
