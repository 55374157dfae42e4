// command_doc.cpp - the tool's commands and options read off its App (see
// command_doc.h).

#include "cli/doc/command_doc.h"

#include <CLI/CLI.hpp>

namespace vrgcli::doc {
namespace {

// An option names its value by its type name: "a|b|c" for a set of
// choices (the option's only values), FILE, PATH or SPEC for what may be a
// file (a field list may be @FILE), N, C, E or NAMES for what is none; or,
// by CLI11's own naming, "TEXT", "UINT:N", "TEXT:{table,csv,json}".
void ReadValue(const CLI::Option &option, OptionDoc &doc) {
  if (option.get_items_expected_max() == 0) return;  // a flag
  std::string type = option.get_type_name();
  const std::size_t colon = type.find(':');
  std::string base = type.substr(0, colon);
  std::string check = colon == std::string::npos ? "" : type.substr(colon + 1);
  if (check.size() > 2 && check.front() == '{' && check.back() == '}') {
    check = check.substr(1, check.size() - 2);
  } else if (base.find('|') != std::string::npos) {
    check = base;
    base = "";
  } else {
    check.clear();
  }
  if (!check.empty()) {
    std::size_t start = 0;
    while (start <= check.size()) {
      const std::size_t end = std::min(check.find_first_of(",|", start), check.size());
      doc.choices.push_back(check.substr(start, end - start));
      start = end + 1;
    }
    doc.value = base.empty() ? "VALUE" : base;
    return;
  }
  const std::string named = colon == std::string::npos ? base : type.substr(colon + 1);
  doc.value = named.empty() ? "VALUE" : named;
  doc.fileValue =
      named.empty() || named == "TEXT" || named == "FILE" || named == "PATH" || named == "SPEC";
}

OptionDoc Describe(const CLI::Option &option) {
  OptionDoc doc;
  if (option.nonpositional()) {
    for (const std::string &s : option.get_snames()) doc.names.push_back("-" + s);
    for (const std::string &l : option.get_lnames()) doc.names.push_back("--" + l);
  } else {
    doc.argument = option.get_name(true);
  }
  ReadValue(option, doc);
  doc.required = option.get_required();
  doc.description = option.get_description();
  return doc;
}

// The App's options split into its positional arguments and the rest.
void ReadOptions(const CLI::App &app, std::vector<OptionDoc> *arguments,
                 std::vector<OptionDoc> &options) {
  for (const CLI::Option *o : app.get_options()) {
    if (o->nonpositional())
      options.push_back(Describe(*o));
    else if (arguments)
      arguments->push_back(Describe(*o));
  }
}

}  // namespace

ToolDoc DescribeTool(const CLI::App &app, const std::string &version) {
  ToolDoc tool;
  tool.name = app.get_name();
  tool.description = app.get_description();
  const std::string lead = tool.name + " - ";
  if (tool.description.compare(0, lead.size(), lead) == 0) tool.description.erase(0, lead.size());
  tool.version = version;
  tool.footer = app.get_footer();
  ReadOptions(app, nullptr, tool.options);
  for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; })) {
    CommandDoc command;
    command.name = sub->get_name();
    command.summary = sub->get_description();
    ReadOptions(*sub, &command.arguments, command.options);
    tool.commands.push_back(std::move(command));
  }
  return tool;
}

}  // namespace vrgcli::doc
