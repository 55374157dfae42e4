// layout.cpp - layouts: their text read and written, and the layout a
// command runs with.

#include "cli/layout/layout.h"

#include <cstdio>
#include <iterator>
#include <unordered_set>

#include "base/trim.h"
#include "cli/errors.h"
#include "cli/layout/sniff.h"
#include "cli/notes.h"
#include "cli/text/utf16.h"

namespace vrgcli {
namespace {

// Plain range tests do not depend on the locale and take a negative char without harm; every byte
// of a multibyte UTF-8 character answers false.
bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool IsUtf16Name(std::string_view name) {
  std::string folded;
  for (char c : name) folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return folded == "utf-16" || folded == "utf16";
}

namespace {

// One option line of a layout into `layout`.
void ParseOption(std::string_view entry, Layout &layout) {
  // Only a space ends the option's name. Without one, find gives npos, so the whole entry is the
  // name and the value stays empty.
  const std::size_t blank = entry.find(' ');
  const std::string_view name = entry.substr(0, blank);
  const std::string_view value = blank == std::string_view::npos
                                     ? std::string_view()
                                     : base::Trim(entry.substr(blank + 1), base::LINE_SPACE);
  // Throws on every call. The branches below rely on that: none returns after it, and the one for
  // a character set dereferences its optional right after the test.
  auto bad = [&](const std::string &why) {
    throw UsageError("layout option \"" + std::string(entry) + "\": " + why);
  };
  if (name == "--blank" || name == "--header") {
    if (!value.empty()) bad("takes no value");
    if (name == "--blank") layout.enclosure = 0;
    if (name == "--header") layout.header = true;
  } else if (name == "--enclosure") {
    // The value goes through EnclosureByte by way of a TableOptions, the same function
    // ReadLeadingLines uses for the settled options; its error is thrown again with the option
    // line quoted.
    TableOptions options;
    options.enclosure = std::string(value);
    try {
      layout.enclosure = EnclosureByte(options);
    } catch (const UsageError &e) {
      bad(e.what());
    }
  } else if (name == "--skip") {
    // Digits alone, at most 18 of them, keep the number below 2^64, so stoull can neither overflow
    // nor meet an empty string.
    if (value.empty() || value.size() > 18 ||
        value.find_first_not_of("0123456789") != std::string_view::npos)
      bad("takes a count of lines, 0 or more");
    layout.skip = std::stoull(std::string(value));
  } else if (name == "--encoding" && IsUtf16Name(value)) {
    // A flag apart from the character set: a layout may hold both, and neither option line undoes
    // the other.
    layout.utf16 = true;
  } else if (name == "--encoding") {
    const auto charset = CharsetNamed(value);
    if (!charset) bad(std::string("the encoding is one of ") + CHARSET_NAMES);
    layout.charset = *charset;
  } else {
    bad("a layout takes --enclosure, --blank, --header, --skip and --encoding");
  }
}

// The text of a layout file without its comment lines.
// The text of a layout file as UTF-8 without its comment lines, whatever
// form an editor saved it in: plain UTF-8, UTF-8 behind a byte order mark
// (as Notepad saves it), or UTF-16 with a mark (as a PowerShell 5 redirect
// of `vrg sniff` writes it); a CR before each LF goes with the line end.
// UTF-16 that is not text is an error at its byte offset.
std::string ReadLayoutFile(const std::string &path) {
  std::FILE *in = std::fopen(path.c_str(), "rb");
  if (!in) throw UsageError("cannot read the field spec file " + path);
  std::string raw;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) raw.append(block, n);
  // A count of 0 from fread does not tell the end of the file from a failed read; the stream's
  // error flag does, and it must be read before fclose.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) throw UsageError("cannot read the field spec file " + path);
  std::string_view body = raw;
  // Declared outside the branch below because body may come to view it, and is read until the
  // function ends.
  std::string decoded;
  if (Utf16MarkOf(body) != Utf16Order::NONE) {
    Utf16Decoder decoder;
    if (!decoder.Feed(body, decoded) || !decoder.Finish())
      throw UsageError(path + ": not UTF-16 text at byte " + std::to_string(decoder.ErrorOffset()));
    body = decoded;
  } else if (body.starts_with("\xEF\xBB\xBF")) {
    // Left in place, the mark would hide a "#" or "--" that opens the first line.
    body.remove_prefix(3);
  }
  std::string text;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(start, end - start);
    // Moves on before the comment test, whose continue would otherwise meet the same line forever.
    start = end + 1;
    // Comments go by whole lines, here, before commas split anything: from "# sales, 2024"
    // ParseLayout would otherwise take " 2024" as a field entry. ParseLayout itself knows no
    // comments.
    if (base::Trim(line, base::LINE_SPACE).starts_with("#")) continue;
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace

Layout ParseLayout(std::string_view text) {
  Layout layout;
  std::string entries;
  std::size_t start = 0;
  // The bound is inclusive so that empty text still makes one pass, with an empty entry. For "A:D"
  // the entry ends at 3, start becomes 4 and the loop stops before substr could be given a start
  // past the end.
  while (start <= text.size()) {
    const std::size_t end = EntryEnd(text, start);
    const std::string_view entry = base::Trim(text.substr(start, end - start), base::LINE_SPACE);
    // Option lines may stand anywhere among the fields and apply in order, so of two that set the
    // same thing the later wins.
    if (entry.starts_with("--")) {
      ParseOption(entry, layout);
    } else if (!entry.empty()) {
      entries.append(entry);
      entries += '\n';
    }
    start = end + 1;
  }
  // The fields are parsed together, after the loop, so that a name repeated anywhere in the list
  // is found.
  layout.fields = ParseFieldSpec(entries);
  return layout;
}

std::string LayoutText(const Layout &layout, const std::string &comment) {
  std::string text;
  std::size_t start = 0;
  while (start < comment.size()) {
    std::size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    text += "# " + comment.substr(start, end - start) + "\n";
    start = end + 1;
  }
  if (layout.enclosure) {
    const unsigned char e = *layout.enclosure;
    if (e == 0) {
      // Byte 0 is how a Layout says blank mode, so it is written as its own option and not as an
      // enclosure.
      text += "--blank\n";
    } else if (e > 0x20 && e < 0x7F) {
      // Only visible ASCII is written as itself: 0x7C gives "|", while a space or a control byte
      // goes out in hex, as 0x20, since trimming could remove it on the way back in.
      text += "--enclosure " + std::string(1, static_cast<char>(e)) + "\n";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", e);
      text += std::string("--enclosure ") + hex + "\n";
    }
  }
  // A skip of 0 reads back the same as none, so it is left out; so is UTF-8 below, the default
  // character set.
  if (layout.skip && *layout.skip > 0) text += "--skip " + std::to_string(*layout.skip) + "\n";
  if (layout.header) text += "--header\n";
  if (layout.utf16) text += "--encoding utf-16\n";
  if (layout.charset && *layout.charset != Charset::UTF8)
    text += std::string("--encoding ") + CharsetName(*layout.charset) + "\n";
  for (const FieldSpec &f : layout.fields) {
    text += f.name + ":" + f.kind;
    // D and L have fixed widths and get none here; an N without decimals ends at its width, as in
    // QTY:N:5 beside AMOUNT:N:12:2.
    if (f.kind == 'C' || f.kind == 'N') text += ":" + std::to_string(f.width);
    if (f.kind == 'N' && f.decimals > 0) text += ":" + std::to_string(f.decimals);
    text += "\n";
  }
  return text;
}

namespace {

// The layout of the command line and --fields, every option settled; the
// fields the layout leaves unnamed stay unnamed.
ResolvedLayout Settled(const LayoutArguments &command, const std::string &file,
                       const std::string &shown) {
  if (command.header && command.noHeader)
    throw UsageError("--header and --no-header: give one of them");
  Layout layout;
  const std::string &argument = command.fields;
  if (argument == "auto") {
    SniffOptions options;
    // The sniffer must know this beforehand: it then counts the header candidate's values into the
    // column widths and types and names the fields FIELDn. Clearing the header flag afterwards
    // would leave names taken from that line.
    options.noHeader = command.noHeader;
    options.shown = shown.empty() ? file : shown;
    const SniffResult sniffed = SniffFile(file, options);
    for (const std::string &note : sniffed.notes) Note(shown.empty() ? file : shown, note);
    layout = sniffed.layout;
  } else if (!argument.empty() && argument[0] == '@') {
    const std::string path = argument.substr(1);
    // Stays outside the try, because its own errors already name the path that the handler puts in
    // front.
    const std::string text = ReadLayoutFile(path);
    try {
      layout = ParseLayout(text);
    } catch (const UsageError &e) {
      throw UsageError(path + ": " + e.what());
    }
  } else {
    layout = ParseLayout(argument);
  }

  ResolvedLayout t;
  t.fields = std::move(layout.fields);
  t.options = command.options;
  // The layout's enclosure counts only when the command line gave neither an enclosure nor blank
  // mode; either one replaces it whole.
  if (t.options.enclosure.empty() && !t.options.blank && layout.enclosure) {
    if (*layout.enclosure == 0) {
      t.options.blank = true;
    } else {
      t.options.enclosure = std::string(1, static_cast<char>(*layout.enclosure));
    }
  }
  t.header = !command.noHeader && (command.header || layout.header);
  // A 0 on the command line means not given: over a layout with --skip 3, --skip 0 still skips 3
  // lines.
  t.skip = command.skip > 0 ? command.skip : layout.skip.value_or(0);
  t.skipFromLayout = command.skip == 0 && t.skip > 0;
  // --encoding utf-16 on the command line wins over the layout's
  // character set, as any other --encoding does: the text is then UTF-8.
  const bool utf16Named = IsUtf16Name(command.encoding);
  // Any --encoding on the command line settles this flag too, so naming a character set turns off
  // a layout's utf-16.
  t.utf16 = command.encoding.empty() ? layout.utf16 : utf16Named;
  t.charset = utf16Named                  ? Charset::UTF8
              : !command.encoding.empty() ? CharsetFor(command.encoding)
                                          : layout.charset.value_or(Charset::UTF8);

  return t;
}

// Names for the fields the layout left unnamed: from the header line when
// it is one, else FIELDn; each new one kept apart from every name already
// used.
void NameUnnamedFields(ResolvedLayout &t) {
  bool unnamed = false;
  for (const FieldSpec &f : t.fields) unnamed = unnamed || f.name.empty();
  if (unnamed) {
    // The given names are all collected before any is made, so a made name also avoids one further
    // down: an unnamed first field followed by FIELD1 becomes FIELD1_2.
    std::unordered_set<std::string> used;
    for (const FieldSpec &f : t.fields)
      if (!f.name.empty()) used.insert(UpperName(f.name));
    // Empty unless ReadLeadingLines has filled t.leading; every unnamed field then takes its
    // FIELDn.
    const std::vector<std::string> &cells = t.leading.names;
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
      FieldSpec &f = t.fields[i];
      if (!f.name.empty()) continue;
      const std::string fallback = "FIELD" + std::to_string(i + 1);
      std::string name = i < cells.size() ? NameFromHeader(cells[i], fallback) : fallback;
      const std::string base = name;
      // The insert both tests the name and reserves it. Each try starts again from base, so three
      // header cells "Date" give Date, Date_2 and Date_3, not Date_2_3.
      for (int n = 2; !used.insert(UpperName(name)).second; ++n)
        name = base + "_" + std::to_string(n);
      f.name = name;
    }
  }
}

}  // namespace

ResolvedLayout ResolveLayout(const LayoutArguments &command, const std::string &file,
                             const std::string &shown) {
  ResolvedLayout t = Settled(command, file, shown);
  NameUnnamedFields(t);
  return t;
}

ResolvedLayout ResolveLayoutUnread(const LayoutArguments &command, const std::string &file,
                                   const std::string &shown) {
  return Settled(command, file, shown);
}

void ReadLeadingLines(ResolvedLayout &t, const std::string &file, const std::string &shown) {
  // Must come before the naming below, which takes its names from t.leading. The search itself
  // sees the fields still unnamed.
  t.leading = FindLeadingLines(file, shown.empty() ? file : shown, t.skip, t.skipFromLayout,
                               t.header, EnclosureByte(t.options), t.fields, Encoding(t.charset));
  NameUnnamedFields(t);
}

// Acts on no utf16 flag; a caller that must convert the file first takes ResolveLayoutUnread and
// ReadLeadingLines one by one.
ResolvedLayout ResolveLayoutToRead(const LayoutArguments &command, const std::string &file,
                                   const std::string &shown) {
  ResolvedLayout t = Settled(command, file, shown);
  ReadLeadingLines(t, file, shown);
  return t;
}

std::string NameFromHeader(std::string_view cell, const std::string &fallback) {
  std::string name;
  // "Price (USD)" gives Price, one '_' for the blank and the bracket together, USD and a last '_'
  // that is then removed: Price_USD. Other bytes before the first kept one leave nothing.
  for (char c : cell) {
    if (IsAsciiAlnum(c) || c == '_') {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (name.empty()) return fallback;
  // Goes before the cut, so the added '_' counts within the 64 bytes: "2024 Sales" becomes
  // _2024_Sales. The name is pure ASCII by now, so the cut cannot split a character.
  if (name[0] >= '0' && name[0] <= '9') name.insert(0, "_");
  if (name.size() > 64) name.resize(64);
  return name;
}

bool NamesFieldAtPlace(std::string_view cell, std::string_view field, std::size_t place) {
  const std::string made = UpperName(
      NameFromHeader(base::Trim(cell, base::LINE_SPACE), "FIELD" + std::to_string(place + 1)));
  if (field.size() < made.size()) return false;
  const std::string upper = UpperName(field);
  if (upper == made) return true;
  // What is left must be the made name, '_' and at least one digit: for DATE, DATE_2 passes, while
  // DATE_ and DATE2 are too short and DATE_X fails the digit test below. Whatever the number is,
  // it is accepted.
  if (upper.compare(0, made.size(), made) != 0 || upper.size() < made.size() + 2 ||
      upper[made.size()] != '_')
    return false;
  return upper.find_first_not_of("0123456789", made.size() + 1) == std::string::npos;
}

std::string FoldedName(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (IsAsciiAlnum(c)) key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return key;
}

int FindFoldedField(const std::vector<FieldSpec> &fields, std::string_view name,
                    std::string &others) {
  const std::string key = FoldedName(name);
  // A name without ASCII letters or digits folds to nothing and would match every field that does
  // the same.
  if (key.empty()) return -1;
  int found = -1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (FoldedName(fields[i].name) != key) continue;
    if (found >= 0) {
      // The search ends at the second match, so others holds the first two in field order; with
      // any other result it is left as the caller passed it.
      others = fields[static_cast<std::size_t>(found)].name + " or " + fields[i].name;
      return -2;
    }
    found = static_cast<int>(i);
  }
  return found;
}

}  // namespace vrgcli
