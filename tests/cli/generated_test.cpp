// generated_test.cpp - properties of whole runs of `vrg` over generated
// files:
//   - on a well-formed file with a header line, `vrg sniff` gives a layout
//     under which `vrg read --header --format csv` gives back every value;
//   - on any table `vrg write` made, `vrg check` finds nothing;
//   - a CSV file with or without a header line, under 0 to 3 title lines,
//     its sniffed layout (--skip N for the title lines): `vrg read` of it,
//     and `vrg read` and `vrg info` of the table `vrg write` makes of it,
//     give every record.
// Each file is small; many are generated, with their seeds in the messages.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#else
#include <process.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/csv_rows.h"

namespace {

namespace fs = std::filesystem;

class Scratch {
 public:
  Scratch() {
    dir_ = fs::temp_directory_path() / ("vrg_generated_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  ~Scratch() { fs::remove_all(dir_); }
  std::string Path(const std::string &name) const { return (dir_ / name).string(); }

 private:
  fs::path dir_;
};

// Runs a shell command; answers its exit status and what it printed.
int RunVrg(const std::string &command, std::string &out) {
  out.clear();
#ifdef _WIN32
  std::FILE *p = _popen((command + " 2>NUL").c_str(), "rb");
#else
  std::FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
#endif
  if (!p) return -1;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
#ifdef _WIN32
  return _pclose(p);
#else
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

std::string Quote(const std::string &path) {
  return "'" + path + "'";
}

struct Column {
  char kind;  // C, N, D, L
  std::uint32_t decimals = 0;
};

std::string Digits(std::mt19937 &r, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + r() % 10);
  return s;
}

// A value of the column as a well-formed file holds it ("" for empty).
std::string Value(std::mt19937 &r, const Column &c) {
  const bool empty = c.kind != 'L' && r() % 8 == 0;
  if (empty) return "";
  switch (c.kind) {
    case 'N': {
      std::string s = r() % 4 == 0 ? "-" : "";
      s += std::to_string(r() % 100000);
      if (c.decimals) s += "." + Digits(r, 1 + static_cast<int>(r() % c.decimals));
      return s;
    }
    case 'D': {
      char d[16];
      std::snprintf(d, sizeof d, "%04u%02u%02u", 1900 + static_cast<unsigned>(r() % 200),
                    1 + static_cast<unsigned>(r() % 12), 1 + static_cast<unsigned>(r() % 28));
      return d;
    }
    case 'L':
      return std::string(1, "TFYNtfyn"[r() % 8]);
    default: {
      static const char *const words[] = {"Ann", "Bob Lee",   "Smith, J.",   "caf\xC3\xA9",
                                          "x",   "O'Brien",   "K\xC3\xB6ln", "a b c",
                                          "Q9",  "Leeds-West"};
      std::string s = words[r() % 10];
      if (r() % 3 == 0) s += std::string(" ") + words[r() % 10];
      return s;
    }
  }
}

// The value `vrg read --format csv` prints for `value` of the column.
bool SameValue(const Column &c, const std::string &written, const std::string &read) {
  switch (c.kind) {
    case 'N':
      if (written.empty()) return read.empty();
      return !read.empty() && std::stod(read) == std::stod(written);
    case 'D':
      if (written.empty()) return read.empty();
      return read.size() == 10 &&
             read.substr(0, 4) + read.substr(5, 2) + read.substr(8, 2) == written;
    case 'L': {
      const bool yes = written == "T" || written == "t" || written == "Y" || written == "y";
      return read == (yes ? "true" : "false");
    }
    default:
      return read == written;
  }
}

TEST(Generated, SniffedLayoutReadsEveryValueBack) {
  Scratch scratch;
  const std::string vrg = VRG_CLI_PATH;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 r(seed);
    const int ncols = 1 + static_cast<int>(r() % 7);
    std::vector<Column> columns;
    std::vector<std::string> names;
    for (int i = 0; i < ncols; ++i) {
      Column c{"CNDL"[r() % 4]};
      if (c.kind == 'N') c.decimals = r() % 4;
      columns.push_back(c);
      static const char *const heads[] = {"Name",     "Dividend Yield", "Price/Earnings", "city",
                                          "Due date", "paid?",          "Total (EUR)",    "id"};
      names.push_back(std::string(heads[r() % 8]) + std::to_string(i));
    }
    const int nrows = 1 + static_cast<int>(r() % 30);
    std::vector<std::vector<std::string>> rows(nrows);
    std::string text;
    for (int i = 0; i < ncols; ++i) text += (i ? "," : "") + names[i];
    text += r() % 2 ? "\r\n" : "\n";
    for (auto &row : rows) {
      for (int i = 0; i < ncols; ++i) {
        row.push_back(Value(r, columns[i]));
        if (i) text += ',';
        const bool enclose = columns[i].kind == 'C' || r() % 5 == 0;
        text +=
            enclose && !(row[i].empty() && columns[i].kind != 'C') ? "\"" + row[i] + "\"" : row[i];
      }
      text += "\r\n";
    }
    const std::string file = scratch.Path("gen" + std::to_string(seed) + ".csv");
    std::ofstream(file, std::ios::binary) << text;

    std::string layout, out;
    ASSERT_EQ(RunVrg(vrg + " sniff " + Quote(file), layout), 0) << "seed " << seed;
    const std::string layoutFile = file + ".layout";
    std::ofstream(layoutFile) << layout;
    ASSERT_EQ(RunVrg(vrg + " read " + Quote(file) + " --fields @" + Quote(layoutFile) +
                         " --header --format csv",
                     out),
              0)
        << "seed " << seed << "\n"
        << layout;
    const auto csv = vrgtest::ParseCsv(out);
    ASSERT_EQ(csv.size(), rows.size() + 1) << "seed " << seed << "\n" << layout << out;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(csv[k + 1].size(), columns.size()) << "seed " << seed << " row " << k;
      for (int i = 0; i < ncols; ++i)
        EXPECT_TRUE(SameValue(columns[i], rows[k][i], csv[k + 1][i]))
            << "seed " << seed << " row " << k << " column " << i << ": wrote [" << rows[k][i]
            << "] read [" << csv[k + 1][i] << "]\n"
            << layout;
    }
    std::string report;
    EXPECT_EQ(RunVrg(vrg + " check " + Quote(file) + " --fields @" + Quote(layoutFile), report), 0)
        << "seed " << seed << "\n"
        << report;
  }
}

// A layout's lines as a list, without those that start with `option`.
std::string WithoutOption(const std::string &layout, const std::string &option) {
  std::istringstream in(layout);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.rfind(option, 0) != 0) kept += line + "\n";
  return kept;
}

// Whether `csv` (read's output with its header row) holds every row of
// `rows`, value for value.
void ExpectRows(const std::string &what, const std::vector<Column> &columns,
                const std::vector<std::vector<std::string>> &rows, const std::string &csv) {
  const auto read = vrgtest::ParseCsv(csv);
  ASSERT_EQ(read.size(), rows.size() + 1) << what << "\n" << csv;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(read[k + 1].size(), columns.size()) << what << " row " << k;
    for (std::size_t i = 0; i < columns.size(); ++i)
      EXPECT_TRUE(SameValue(columns[i], rows[k][i], read[k + 1][i]))
          << what << " row " << k << " column " << i << ": wrote [" << rows[k][i] << "] read ["
          << read[k + 1][i] << "]";
  }
}

// The lines above the first record never cost one: a header line is
// passed only because it names the fields, and a table vrg writes has
// none, so its first record is read under the very layout that says
// --header.  The title lines are the CSV file's alone: the table is
// written from the lines after them and read with the layout less its
// --skip.  A file without a header line has a typed value in its first
// row, so that sniff can tell; a one-column file has no empty row.
TEST(Generated, LinesAboveTheRecordsLoseNoRecord) {
  Scratch scratch;
  const std::string vrg = VRG_CLI_PATH;
  for (unsigned seed = 1; seed <= 32; ++seed) {
    std::mt19937 r(seed * 104729);
    const bool header = seed % 2 == 1;
    const unsigned titles = (seed / 2) % 4;
    const int ncols = 1 + static_cast<int>(r() % 5);
    std::vector<Column> columns;
    std::string head;
    for (int i = 0; i < ncols; ++i) {
      Column c{"CNDL"[r() % 4]};
      if (!header && i == 0 && c.kind == 'C') c.kind = 'L';
      if (c.kind == 'N') c.decimals = r() % 3;
      columns.push_back(c);
      static const char *const heads[] = {"Name", "Dividend Yield", "Price/Earnings", "paid?"};
      head += (i ? "," : "") + std::string(heads[r() % 4]) + std::to_string(i);
    }
    std::string body = header ? head + "\n" : "";
    std::vector<std::vector<std::string>> rows(1 + r() % 12);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      for (int i = 0; i < ncols; ++i) {
        std::string v = Value(r, columns[i]);
        // (A one-column row of nothing is a blank line, which CSV input skips.)
        while ((k == 0 || ncols == 1) && i == 0 && v.empty()) v = Value(r, columns[i]);
        rows[k].push_back(v);
        body += (i ? "," : "") + (columns[i].kind == 'C' ? "\"" + v + "\"" : v);
      }
      body += "\r\n";
    }
    static const char *const titleLines[] = {"Stock report", "exported 2024-01-01",
                                             "Prices in EUR"};
    std::string text;
    for (unsigned t = 0; t < titles; ++t) text += std::string(titleLines[t]) + "\n";
    text += body;
    const std::string name = "lines" + std::to_string(seed);
    const std::string file = scratch.Path(name + ".csv");
    const std::string bodyFile = scratch.Path(name + ".body");
    std::ofstream(file, std::ios::binary) << text;
    std::ofstream(bodyFile, std::ios::binary) << body;
    const std::string what = "seed " + std::to_string(seed) + " (" +
                             (header ? "header, " : "no header, ") + std::to_string(titles) +
                             " title lines)";

    // The layout: sniffed from the file, title lines and all; but the
    // title lines above one column hold one value as its records do, so
    // nothing sets them apart, and there it is sniffed from the lines after
    // them, with --skip for them.
    std::string layout, out;
    ASSERT_EQ(RunVrg(vrg + " sniff " + Quote(ncols > 1 ? file : bodyFile), layout), 0) << what;
    if (ncols == 1 && titles > 0) layout = "--skip " + std::to_string(titles) + "\n" + layout;
    ASSERT_EQ(layout.find("--skip " + std::to_string(titles) + "\n") != std::string::npos,
              titles > 0)
        << what << "\n"
        << text << "\n"
        << layout;
    ASSERT_EQ(layout.find("--header") != std::string::npos, header) << what << "\n" << layout;
    const std::string layoutFile = scratch.Path(name + ".layout");
    const std::string tableLayout = scratch.Path(name + ".table.layout");
    std::ofstream(layoutFile) << layout;
    std::ofstream(tableLayout) << WithoutOption(layout, "--skip");
    const std::string fields = " --fields @" + Quote(layoutFile);
    const std::string tableFields = " --fields @" + Quote(tableLayout);

    ASSERT_EQ(RunVrg(vrg + " read " + Quote(file) + fields + " --format csv", out), 0) << what;
    ExpectRows(what + ", read of the CSV file\n" + layout, columns, rows, out);

    const std::string table = scratch.Path(name + ".vrg");
    ASSERT_EQ(RunVrg(vrg + " write " + Quote(table) + tableFields + (header ? "" : " --no-header") +
                         " < " + Quote(bodyFile),
                     out),
              0)
        << what << "\n"
        << layout;
    ASSERT_EQ(RunVrg(vrg + " read " + Quote(table) + tableFields + " --format csv", out), 0)
        << what;
    ExpectRows(what + ", read of the table\n" + layout, columns, rows, out);
    ASSERT_EQ(RunVrg(vrg + " info " + Quote(table) + tableFields, out), 0) << what;
    EXPECT_NE(out.find("records:     " + std::to_string(rows.size()) + "\n"), std::string::npos)
        << what << "\n"
        << out;
  }
}

// Random tables through `vrg write` (CSV in), in both modes and in two
// character sets: `vrg check` finds nothing on any of them.
TEST(Generated, CheckFindsNothingOnWhatWriteWrote) {
  Scratch scratch;
  const std::string vrg = VRG_CLI_PATH;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 r(seed * 7919);
    const bool blank = seed % 3 == 0;
    const char *const encoding = seed % 4 == 1 ? "cp1252" : "utf-8";
    const int nfields = 1 + static_cast<int>(r() % 6);
    std::string spec, header;
    std::vector<Column> columns;
    std::vector<std::uint32_t> widths;
    for (int i = 0; i < nfields; ++i) {
      Column c{"CNDL"[r() % 4]};
      std::uint32_t width = 8;
      if (c.kind == 'C') width = 1 + r() % 12;
      if (c.kind == 'N') c.decimals = r() % 3, width = c.decimals + 3 + r() % 6;
      columns.push_back(c);
      widths.push_back(width);
      const std::string name = "F" + std::to_string(i);
      spec += (i ? "," : "") + name + ":" + c.kind;
      if (c.kind == 'C' || c.kind == 'N') spec += ":" + std::to_string(width);
      if (c.kind == 'N' && c.decimals) spec += ":" + std::to_string(c.decimals);
      header += (i ? "," : "") + name;
    }
    std::string input = header + "\n";
    const int nrows = static_cast<int>(r() % 25);
    bool canBeEmpty = false;  // a record without values needs a C or D field to be written
    for (const Column &c : columns) canBeEmpty = canBeEmpty || c.kind == 'C' || c.kind == 'D';
    for (int k = 0; k < nrows; ++k) {
      bool emptySeen = false, anyValue = false;
      std::string line;
      for (int i = 0; i < nfields; ++i) {
        std::string v;
        const Column &c = columns[i];
        // In blank mode an empty value may only end a record.
        bool empty = (blank ? emptySeen || r() % 10 == 0 : r() % 6 == 0) && c.kind != 'L';
        if (!empty) {
          if (c.kind == 'C') {
            static const char *const pieces[] = {"a", "Z", "9", ",", "'", "\xC3\xA9", "-", " "};
            const std::uint32_t n = 1 + r() % widths[i];
            std::uint32_t bytes = 0;
            while (v.size() < n) {
              std::string p = pieces[r() % 8];
              if (blank && p == " ") p = "b";
              // Widths count the table's bytes: one for é in cp1252, two in UTF-8.
              const std::uint32_t size = p.size() == 2 && encoding[0] == 'c' ? 1 : p.size();
              if (bytes + size > widths[i]) break;
              v += p, bytes += size;
            }
            while (!v.empty() && v.back() == ' ') v.pop_back();
            if (v.empty() || v[0] == ' ') v = "q" + v.substr(v.empty() ? 0 : 1);
          } else if (c.kind == 'N') {
            const std::uint32_t intDigits = widths[i] - (c.decimals ? c.decimals + 1 : 0) - 1;
            v = (r() % 3 == 0 ? "-" : "") + std::to_string(1 + r() % 9) +
                Digits(r, static_cast<int>(r() % intDigits));
            if (c.decimals) v += "." + Digits(r, static_cast<int>(c.decimals));
          } else {
            v = Value(r, c);
          }
        }
        if (v.empty()) empty = true;
        if (empty) emptySeen = true;
        if (blank && !empty && emptySeen) v.clear();  // keep the rule: empties only at the end
        const bool quote = v.find_first_of(",\"' ") != std::string::npos;
        line += (i ? "," : "") + (quote ? "\"" + v + "\"" : v);
        anyValue = anyValue || !v.empty();
      }
      if (anyValue || canBeEmpty) input += line + "\n";
    }
    const std::string in = scratch.Path("in" + std::to_string(seed) + ".csv");
    const std::string table = scratch.Path("t" + std::to_string(seed) + ".vrg");
    std::ofstream(in, std::ios::binary) << input;
    const std::string options =
        std::string(" --fields ") + spec + " --encoding " + encoding + (blank ? " --blank" : "");
    std::string out;
    ASSERT_EQ(RunVrg(vrg + " write " + Quote(table) + options + " < " + Quote(in), out), 0)
        << "seed " << seed << "\n"
        << input;
    EXPECT_EQ(RunVrg(vrg + " check " + Quote(table) + options, out), 0)
        << "seed " << seed << options << "\n"
        << input << out;
  }
}

}  // namespace
