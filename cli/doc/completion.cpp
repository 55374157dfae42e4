// completion.cpp - bash and zsh completions from the table of commands
// (see completion.h).

#include "cli/doc/completion.h"

#include <cctype>

namespace vrgcli::doc {
namespace {

// Each script is built by appending text to one string from a ToolDoc, with no state kept between
// calls. Both makers derive the shell function's name from the tool's name and then walk its
// commands; the bash one takes the case arms for option values from BashValues, the zsh one takes
// its argument specs from ZshSpec. Option names, choices and descriptions pass through Quoted,
// while command names also stand bare as case patterns.
std::string Join(const std::vector<std::string> &words, const char *between) {
  std::string out;
  for (const std::string &w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

std::vector<std::string> OptionNames(const std::vector<OptionDoc> &options) {
  std::vector<std::string> names;
  for (const OptionDoc &o : options) names.insert(names.end(), o.names.begin(), o.names.end());
  return names;
}

// The name of a bash or zsh function: letters, digits and '_'.
std::string Identifier(const std::string &name) {
  std::string out;
  // "my-tool" gives "my_tool"; the cast matters because isalnum is undefined for a negative char.
  for (const char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// `text` inside single quotes in either shell.
std::string Quoted(const std::string &text) {
  std::string out = "'";
  // Nothing can be escaped within single quotes, so a quote closes the string, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The case arms of one command's option values: choices, nothing, or
// (the default, after the arms) file names.
std::string BashValues(const std::string &fn, const CommandDoc &c) {
  std::string arms;
  for (const OptionDoc &o : c.options) {
    // Neither a flag nor a file value gets an arm, so the word after it reaches the tests below
    // the case.
    if (o.value.empty() || o.fileValue) continue;
    arms += "        " + Join(o.names, "|") + ")\n";
    arms += o.choices.empty()
                ? "          COMPREPLY=(); return ;;\n"
                : "          " + fn + "_words " + Quoted(Join(o.choices, " ")) + "; return ;;\n";
  }
  return arms;
}

// A zsh _arguments spec of one option: '(-o --output)'{-o,--output}'[...]:TEXT:_files'.
std::string ZshSpec(const OptionDoc &o) {
  std::string description;
  for (const char c : o.description) {
    if (c == '[' || c == ']' || c == '\\') description += '\\';  // the rest is text there
    description += c;
  }
  std::string value;
  if (!o.value.empty()) {
    value = ":" + o.value + ":";
    if (!o.choices.empty())
      value += "(" + Join(o.choices, " ") + ")";
    else if (o.fileValue)
      value += "_files";
    else
      value += " ";
  }
  const std::string tail = Quoted("[" + description + "]" + value);
  // The shell does not expand braces around a single word, so one name is written directly. With
  // several, the parenthesised list stops the others being offered once one is used.
  if (o.names.size() == 1) return Quoted(o.names[0]) + tail;
  return Quoted("(" + Join(o.names, " ") + ")") + "{" + Join(o.names, ",") + "}" + tail;
}

}  // namespace

std::string BashCompletion(const ToolDoc &tool) {
  const std::string fn = "_" + Identifier(tool.name);
  std::vector<std::string> first;
  for (const CommandDoc &c : tool.commands) first.push_back(c.name);
  for (const std::string &n : OptionNames(tool.options)) first.push_back(n);

  std::string s = "# bash completion for " + tool.name + " (made by " + tool.name +
                  " --generate bash from its table of commands)\n\n";
  // The words of $1 that begin with the word being completed.
  s += fn + "_words() {\n";
  s += "  COMPREPLY=($(compgen -W \"$1\" -- \"${COMP_WORDS[COMP_CWORD]}\"))\n}\n\n";
  s += fn + "() {\n";
  s += "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} options\n";
  s += "  if ((COMP_CWORD == 1)); then\n";
  s += "    " + fn + "_words " + Quoted(Join(first, " ")) + "; return\n  fi\n";
  s += "  case ${COMP_WORDS[1]} in\n";
  for (const CommandDoc &c : tool.commands) {
    s += "    " + c.name + ")\n";
    s += "      options=" + Quoted(Join(OptionNames(c.options), " ")) + "\n";
    const std::string values = BashValues(fn, c);
    // This case runs before the test for '-', so a word after an option with choices completes to
    // those even when it starts with a hyphen.
    if (!values.empty()) s += "      case $prev in\n" + values + "      esac\n";
    s += "      ;;\n";
  }
  s += "    *) COMPREPLY=(); return ;;\n  esac\n";
  s += "  if [[ $cur == -* ]]; then\n    " + fn + "_words \"$options\"; return\n  fi\n";
  // Splitting at newlines alone keeps a file name with spaces as one candidate.
  s += "  local IFS=$'\\n'\n  COMPREPLY=($(compgen -f -- \"$cur\"))\n}\n\n";
  s += "complete -o filenames -F " + fn + " " + tool.name + "\n";
  return s;
}

std::string ZshCompletion(const ToolDoc &tool) {
  const std::string fn = "_" + Identifier(tool.name);
  std::string s = "#compdef " + tool.name + "\n# zsh completion for " + tool.name + " (made by " +
                  tool.name + " --generate zsh from its table of commands)\n\n";
  s += fn + "() {\n  local -a commands\n  commands=(\n";
  for (const CommandDoc &c : tool.commands) s += "    " + Quoted(c.name + ":" + c.summary) + "\n";
  s += "  )\n  if ((CURRENT == 2)); then\n    _describe command commands\n";
  // Without "--", compadd would take a name such as --help as an option of its own.
  for (const std::string &n : OptionNames(tool.options)) s += "    compadd -- " + Quoted(n) + "\n";
  s += "    return\n  fi\n";
  // Dropping the tool's name makes the command words[1], and CURRENT must fall with it: for `vrg
  // read T`, 3 becomes 2, the first position after the command.
  s += "  shift words\n  ((CURRENT--))\n  case $words[1] in\n";
  for (const CommandDoc &c : tool.commands) {
    s += "    " + c.name + ")\n      _arguments -s";
    for (const OptionDoc &o : c.options) s += " \\\n        " + ZshSpec(o);
    int position = 1;
    for (const OptionDoc &a : c.arguments)
      s += " \\\n        " + Quoted(std::to_string(position++) + ":" + a.argument + ":_files");
    s += "\n      ;;\n";
  }
  // When autoloaded, the file's body runs as the first completion, so it must call the function it
  // has just defined.
  s += "  esac\n}\n\n" + fn + " \"$@\"\n";
  return s;
}

}  // namespace vrgcli::doc
