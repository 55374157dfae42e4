// options.cpp - the options several commands share.

#include "cli/cmd/options.h"

#include "cli/layout/layout.h"
#include "cli/text/encoding.h"

namespace vrgcli {

CLI::Validator CountValidator(const std::string &what) {
  return CLI::Validator(
      [what](std::string &n) {
        return !n.empty() && n.find_first_not_of("0123456789") == std::string::npos
                   ? std::string()
                   : "a count of " + what + " is 0 or more, not " + n;
      },
      "N");
}

void AddTableOptions(CLI::App &command, CommandOptions &o) {
  command.add_option("TABLE", o.table, "the table file")->required();
  command
      .add_option("--fields", o.fields,
                  "the fields in order: SPEC, @FILE (a layout, as vrg sniff prints it) or auto "
                  "(sniff TABLE itself): --fields @prices.layout")
      ->required();
  auto *enclosure = command.add_option("--enclosure", o.options.enclosure,
                                       "the byte that encloses character values (default \"), "
                                       "one byte or 0xNN");
  auto *blank = command.add_flag("--blank", o.options.blank,
                                 "blank mode: values separated by blanks, nothing enclosed");
  enclosure->excludes(blank);
  command.add_flag(
      "--translate", o.options.translate,
      "host setting 1: the driver translates bytes 0x80 to 0xFF between the file "
      "(ISO 8859-1) and the host's code page 437 on every transfer; widths and values "
      "are the host's bytes; no conversion to UTF-8, which --encoding makes (--translate)");
  command.add_option("--driver", o.driver,
                     "the driver library (default: VIRGA.RDD beside vrg.exe or in the folder "
                     "above it on Windows; elsewhere lib/virga of vrg's install tree, else the "
                     "build's library)");
}

void AddEncoding(CLI::App &command, CommandOptions &o) {
  command
      .add_option("--encoding", o.encoding,
                  "the character set of the table's bytes: utf-8 (default), latin1, cp437, "
                  "cp850 or cp1252; widths stay in bytes of it (--encoding cp1252); or, but for "
                  "write, utf-16: the file is UTF-16, read as UTF-8")
      ->check(CLI::Validator(
          [](std::string &name) {
            return CharsetNamed(name) || IsUtf16Name(name)
                       ? std::string()
                       : name + " is not one of " + CHARSET_NAMES + ", nor utf-16";
          },
          "E"));
}

void AddLeadingLines(CLI::App &command, CommandOptions &o) {
  command.add_option("--skip", o.skip, "skip N lines before the first record (--skip 2)")
      ->check(CountValidator("lines"));
  command.add_flag("--header", o.header,
                   "line 1 (after --skip) names the fields and is no record; a line that names "
                   "no fields is read as a record, and that is said (--header)");
  command.add_flag("--no-header", o.noHeader,
                   "line 1 (after --skip) is a record, whatever the layout says (--no-header)");
}

}  // namespace vrgcli
