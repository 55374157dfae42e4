// options.cpp - the options several commands share.

#include "cli/cmd/options.h"

#include <vector>

#include "cli/layout/layout.h"
#include "cli/notes.h"
#include "cli/parallel/jobs.h"
#include "cli/text/encoding.h"

namespace vrgcli {

// CLI11 takes an empty answer as acceptance and any other text as the error, so "12" passes while
// "-5" and "1.5" come back with the message. The empty value needs its own test, because
// find_first_not_of finds nothing wrong in it. Only the digits are looked at here, not whether the
// count fits its field.
CLI::Validator CountValidator(const std::string &what) {
  return CLI::Validator(
      [what](std::string &n) {
        return !n.empty() && n.find_first_not_of("0123456789") == std::string::npos
                   ? std::string()
                   : "a count of " + what + " is 0 or more, not " + n;
      },
      "");
}

void AddJobs(CLI::App &command, CommandOptions &o) {
  parallel::AddJobs(command, o.jobs);
}

// The options are bound by reference to fields of `o`, which must therefore outlive the parsing of
// `command`. `sniffs` changes the help text alone: auto is not refused here when it is false.
void AddTableOptions(CLI::App &command, CommandOptions &o, bool sniffs) {
  command.add_option("TABLE", o.table, "the table file (TABLE without an extension: TABLE.VRG)")
      ->type_name("")
      ->required();
  command
      .add_option("-f,--fields", o.fields,
                  sniffs ? "the fields: NAME:TYPE[:WIDTH[:DECIMALS]],...; @FILE, a layout as "
                           "vrg sniff prints it; or auto, sniffed from TABLE"
                         : "the fields: NAME:TYPE[:WIDTH[:DECIMALS]],...; or @FILE, a layout as "
                           "vrg sniff prints it")
      ->type_name("SPEC")
      ->required();
  auto *enclosure = command
                        .add_option("--enclosure", o.options.enclosure,
                                    "the byte that encloses character values: one byte or 0xNN "
                                    "(default \")")
                        ->type_name("C");
  auto *blank = command.add_flag("--blank", o.options.blank,
                                 "blank mode: values separated by blanks, nothing enclosed");
  // CLI11 makes an exclusion mutual, so one call is enough: giving both options is a parse error
  // in either order.
  enclosure->excludes(blank);
  command.add_flag("--translate", o.options.translate,
                   "host setting 1: bytes 0x80 to 0xFF translated between ISO 8859-1 and code "
                   "page 437 (no UTF-8: see --encoding)");
  command
      .add_option("--driver", o.driver,
                  "the driver library (default: VIRGA.RDD beside vrg.exe on Windows; elsewhere "
                  "lib/virga of vrg's install tree, else the build's)")
      ->type_name("PATH");
  AddQuiet(command);
}

// Quiet is set through SetQuiet while the command line is parsed, not kept in CommandOptions, so
// this needs no `o`.
void AddQuiet(CLI::App &command) {
  command.add_flag_callback(
      "-q,--quiet", [] { SetQuiet(true); },
      "no notes on standard error (what was skipped, converted or rounded); errors still");
}

void AddEncoding(CLI::App &command, CommandOptions &o) {
  command
      .add_option("--encoding", o.encoding,
                  "the table's character set: utf-8 (default), latin1, cp437, cp850, cp1252"
                  "; utf-16 to read a UTF-16 file; widths stay in its bytes")
      ->type_name("E")
      ->check(CLI::Validator(
          [](std::string &name) {
            return CharsetNamed(name) || IsUtf16Name(name)
                       ? std::string()
                       : name + " is not one of " + CHARSET_NAMES + ", nor utf-16";
          },
          ""));
}

void AddLeadingLines(CLI::App &command, CommandOptions &o) {
  command.add_option("--skip", o.skip, "skip N lines before the first record")
      ->type_name("N")
      ->check(CountValidator("lines"));
  command.add_flag("--header", o.header,
                   "line 1 (after --skip) names the fields and is no record, if it names them");
  // A field apart from o.header, so that neither flag given can be told from either one, and the
  // layout's own answer then stands.
  command.add_flag("-H,--no-header", o.noHeader,
                   "line 1 (after --skip) is a record, whatever the layout says");
}

void AddFormat(CLI::App &command, CommandOptions &o, std::initializer_list<const char *> names,
               const std::string &help,
               std::initializer_list<std::pair<const char *, const char *>> aliases) {
  // Copied because the validator below runs at parse time, when the arrays behind the caller's
  // initializer lists are gone.
  const std::vector<std::string> known(names.begin(), names.end());
  const std::vector<std::pair<std::string, std::string>> other(aliases.begin(), aliases.end());
  // `names` must hold at least one name. The default is stored directly, since the validator sees
  // only values that were given.
  o.format = known.front();
  std::string typeName;
  std::string list;
  // For table, csv, json, sql this builds "table|csv|json|sql" and "table, csv, json or sql"; a
  // single name stands alone, as i == 0 is tested first.
  for (std::size_t i = 0; i < known.size(); ++i) {
    typeName += (i > 0 ? "|" : "") + known[i];
    list += (i == 0 ? "" : i + 1 == known.size() ? " or " : ", ") + known[i];
  }
  command.add_option("--format", o.format, help)
      ->type_name(typeName)
      ->transform(CLI::Validator(
          [known, other, list](std::string &name) {
            // The alias is replaced in `name` itself, which transform, unlike check, passes on to
            // o.format: the commands see only the known names. It comes before the test below,
            // which would refuse the alias.
            for (const auto &[alias, meant] : other)
              if (name == alias) name = meant;
            for (const std::string &k : known)
              if (name == k) return std::string();
            return name + " is not one of " + list;
          },
          ""));
}

}  // namespace vrgcli
