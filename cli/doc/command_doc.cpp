// command_doc.cpp - the tool's commands and options read off its App (see
// command_doc.h).

#include "cli/doc/command_doc.h"

#include <CLI/CLI.hpp>

namespace vrgcli::doc {
namespace {

// CLI11 names a value by its type and, after a colon, its check: "TEXT",
// "UINT:N", "TEXT:{table,csv,json}".  The value is named by the check
// when there is one; a set of choices is the option's only values.
void ReadValue(const CLI::Option &option, OptionDoc &doc) {
  if (option.get_items_expected_max() == 0) return;  // a flag
  const std::string type = option.get_type_name();
  const std::size_t colon = type.find(':');
  const std::string base = type.substr(0, colon);
  const std::string check = colon == std::string::npos ? "" : type.substr(colon + 1);
  if (check.size() > 2 && check.front() == '{' && check.back() == '}') {
    std::string list = check.substr(1, check.size() - 2);
    std::size_t start = 0;
    while (start <= list.size()) {
      const std::size_t comma = std::min(list.find(',', start), list.size());
      doc.choices.push_back(list.substr(start, comma - start));
      start = comma + 1;
    }
    doc.value = base;
  } else {
    doc.value = check.empty() ? (base.empty() ? "VALUE" : base) : check;
    doc.fileValue = check.empty() && (base == "TEXT" || base.empty());
  }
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
