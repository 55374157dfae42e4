// man_page.cpp - vrg(1) from the table of commands (see man_page.h).

#include "cli/doc/man_page.h"

#include <cctype>

namespace vrgcli::doc {
namespace {

// Text for roff: a backslash is \e, a hyphen \- (a minus, as options are
// typed), and a line that would open with a control character begins
// with \& so that it is read as text.
std::string Roff(const std::string &text) {
  std::string out;
  bool lineStart = true;
  for (const char c : text) {
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
    lineStart = c == '\n';
  }
  return out;
}

std::string Upper(std::string text) {
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Join(const std::vector<std::string> &words, const char *between) {
  std::string out;
  for (const std::string &w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

// "\fB\-o\fR, \fB\-\-output\fR \fITEXT\fR" or "\fB\-\-format\fR table|csv|json".
std::string OptionTerm(const OptionDoc &o) {
  std::string term;
  for (const std::string &name : o.names)
    term += (term.empty() ? "\\fB" : ", \\fB") + Roff(name) + "\\fR";
  if (!o.choices.empty())
    term += " " + Roff(Join(o.choices, "|"));
  else if (!o.value.empty())
    term += " \\fI" + Roff(o.value) + "\\fR";
  return term;
}

// "\fBvrg read\fR \fITABLE\fR \fB\-\-fields\fR \fITEXT\fR [\fIoptions\fR]".
std::string Synopsis(const ToolDoc &tool, const CommandDoc &c) {
  std::string line = "\\fB" + Roff(tool.name) + " " + Roff(c.name) + "\\fR";
  for (const OptionDoc &a : c.arguments) line += " \\fI" + Roff(a.argument) + "\\fR";
  for (const OptionDoc &o : c.options) {
    if (!o.required) continue;
    line += " \\fB" + Roff(o.names.back()) + "\\fR";
    if (!o.value.empty()) line += " \\fI" + Roff(o.value) + "\\fR";
  }
  return line + " [\\fIoptions\\fR]";
}

std::string Entries(const std::vector<OptionDoc> &entries) {
  std::string out;
  for (const OptionDoc &o : entries) {
    out += ".TP\n";
    out += o.names.empty() ? "\\fI" + Roff(o.argument) + "\\fR" : OptionTerm(o);
    out += "\n" + Roff(o.description) + (o.required ? " (required)" : "") + "\n";
  }
  return out;
}

}  // namespace

std::string ManPage(const ToolDoc &tool) {
  std::string page;
  page += ".TH " + Upper(Roff(tool.name)) + " 1 \"\" \"" + Roff(tool.version) +
          "\" \"User Commands\"\n";
  page += ".SH NAME\n" + Roff(tool.name) + " \\- " + Roff(tool.description) + "\n";
  page += ".SH SYNOPSIS\n";
  for (std::size_t i = 0; i < tool.commands.size(); ++i)
    page += (i ? ".br\n" : "") + Synopsis(tool, tool.commands[i]) + "\n";
  page += ".br\n\\fB" + Roff(tool.name) + "\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR\n";
  page += ".SH DESCRIPTION\n\\fB" + Roff(tool.name) + "\\fR: " + Roff(tool.description) + ".\n";
  page += "Each run does one command:\n";
  for (const CommandDoc &c : tool.commands)
    page += ".TP\n\\fB" + Roff(c.name) + "\\fR\n" + Roff(c.summary) + "\n";
  page += ".SH COMMANDS\n";
  for (const CommandDoc &c : tool.commands) {
    page += ".SS " + Roff(c.name) + "\n" + Synopsis(tool, c) + "\n.PP\n" + Roff(c.summary) + ".\n";
    page += Entries(c.arguments) + Entries(c.options);
  }
  page += ".SH OPTIONS\n" + Entries(tool.options);
  if (!tool.footer.empty()) {
    // The closing text of the help screens, as laid out there.
    std::string footer = tool.footer;
    while (!footer.empty() && footer.front() == '\n') footer.erase(0, 1);
    page += ".SH NOTES\n.nf\n" + Roff(footer) + "\n.fi\n";
  }
  return page;
}

}  // namespace vrgcli::doc
