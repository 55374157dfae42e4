// sql_load_test.cpp - what `vrg read --format sql` prints loads unchanged
// into SQLite (the sqlite3 shell) and PostgreSQL (a throwaway cluster on a
// Unix socket in a temporary folder, run as an unprivileged user when the
// test runs as root, stopped after), and a SELECT of every column gives
// back what `vrg read --format csv` prints: every type, blank numbers,
// dates and logicals as NULL, awkward text (quotes, backslashes, UTF-8,
// the enclosure byte, SQL punctuation), keyword names, and more records
// than one transaction holds.
//
// Both systems are needed: when a program is missing or a server does not
// start, the test fails with the reason (scripts/install-deps.sh installs
// them); it never skips.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/cli/csv_rows.h"

namespace {

namespace fs = std::filesystem;

const char NULL_MARK[] = "<NULL>";  // how both shells print a NULL here

// Runs a shell command; answers its exit status, with what it printed on
// standard output in `out` and on standard error in `err`.
int Shell(const std::string &command, std::string &out, std::string &err, const fs::path &dir) {
  const fs::path errFile = dir / "stderr.txt";
  out.clear();
  std::FILE *p = popen((command + " 2>'" + errFile.string() + "'").c_str(), "r");
  if (!p) return -1;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int status = pclose(p);
  std::ifstream e(errFile, std::ios::binary);
  err.assign(std::istreambuf_iterator<char>(e), {});
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string &s) {
  return "'" + s + "'";
}

void WriteFile(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
}

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fields of the generated table: every type, the INTEGER, BIGINT and
// NUMERIC forms of a number, and names SQL keeps as keywords.
struct Column {
  const char *name;
  char kind;
  const char *spec;
};
const Column COLUMNS[] = {
    {"ID", 'N', "ID:N:6"},          {"NAME", 'C', "NAME:C:24"},
    {"select", 'C', "select:C:16"}, {"AMOUNT", 'N', "AMOUNT:N:10:2"},
    {"QTY", 'N', "QTY:N:5"},        {"BIG", 'N', "BIG:N:15"},
    {"HUGE", 'N', "HUGE:N:20"},     {"DUE", 'D', "DUE:D"},
    {"PAID", 'L', "PAID:L"},        {"RATE", 'N', "RATE:N:12:4"},
    {"from", 'L', "from:L"},
};

// Character values a load can get wrong; the ones holding the enclosure
// byte are written without enclosure (the format has no escape for it),
// and so none of them opens with it.
const char *const TEXTS[] = {
    "O'Brien", "''",        "it''s",       "back\\",    "a\\b\\\\c",  "\\'",        "a\"b",
    "x\"\"y",  "Ünïcode €", "日本語 text", "emoji 😀",   "semi;colon", "-- comment", "/* c */",
    "NULL",    "",          "   lead",     "tab\there", "select",     "x\");drop",  "%_$1",
    "E'\\n'",  "42",        "2024-01-31",
};

std::string Line(std::mt19937 &random, int id) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto text = [&]() {
    const std::string t = TEXTS[pick(sizeof TEXTS / sizeof *TEXTS)];
    return t.find('"') == std::string::npos ? "\"" + t + "\"" : t;
  };
  auto blankOr = [&](const std::string &v) { return pick(5) == 0 ? std::string() : v; };
  auto number = [&](long long limit, int decimals) {
    std::string s = std::to_string(static_cast<long long>(random() % limit));
    if (pick(3) == 0) s = "-" + s;
    if (decimals > 0) {
      s += ".";
      for (int i = 0; i < decimals; ++i) s += static_cast<char>('0' + pick(10));
    }
    return blankOr(s);
  };
  const char *logic[] = {"T", "F", "Y", "N", " "};
  char date[40];
  std::snprintf(date, sizeof date, "%04d%02d%02d", 1900 + pick(200), 1 + pick(12), 1 + pick(28));
  std::string line = std::to_string(id);
  line += "," + text() + "," + text();
  line += "," + number(999999, 2);
  line += "," + number(9999, 0);
  line += "," + number(99999999999999LL, 0);
  line += "," + blankOr(std::to_string(1000000000000000000LL * (1 + pick(8))));
  line += "," + (pick(5) == 0 ? std::string("        ") : std::string(date));
  line += std::string(",") + logic[pick(5)];
  line += "," + number(9999, 4);
  line += std::string(",") + logic[pick(5)];
  return line + "\r\n";
}

// A SELECT of every column, in ID order, as text both systems print alike:
// numbers with the field's decimals, logicals as true and false.
std::string Select(const std::string &table, bool sqlite) {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < sizeof COLUMNS / sizeof *COLUMNS; ++i) {
    const std::string name = std::string("\"") + COLUMNS[i].name + "\"";
    std::string column = name;
    if (COLUMNS[i].kind == 'L')
      column = "CASE WHEN " + name + " THEN 'true' WHEN NOT " + name + " THEN 'false' END";
    // SQLite keeps a NUMERIC with decimals as a REAL: its decimals printed.
    if (sqlite && std::string(COLUMNS[i].name) == "AMOUNT")
      column = "CASE WHEN " + name + " IS NOT NULL THEN printf('%.2f', " + name + ") END";
    if (sqlite && std::string(COLUMNS[i].name) == "RATE")
      column = "CASE WHEN " + name + " IS NOT NULL THEN printf('%.4f', " + name + ") END";
    sql += (i ? ", " : "") + column;
  }
  return sql + " FROM \"" + table + "\" ORDER BY \"ID\";\n";
}

// Each row the database printed is the record `vrg read --format csv`
// printed: an empty cell of a number, date or logical is NULL, a character
// value never is.
void ExpectSameRows(const std::string &csv, const std::string &printed, const char *system) {
  const auto expected = vrgtest::ParseCsv(csv);
  const auto got = vrgtest::ParseCsv(printed);
  ASSERT_EQ(got.size() + 1, expected.size()) << system << ": rows (csv has a header row)";
  const std::size_t columns = sizeof COLUMNS / sizeof *COLUMNS;
  for (std::size_t r = 0; r < got.size(); ++r) {
    ASSERT_EQ(got[r].size(), columns) << system << " row " << r + 1;
    for (std::size_t c = 0; c < columns; ++c) {
      std::string want = expected[r + 1][c];
      if (COLUMNS[c].kind != 'C' && want.empty()) want = NULL_MARK;
      ASSERT_EQ(got[r][c], want) << system << " row " << r + 1 << " column " << COLUMNS[c].name;
    }
  }
}

std::string FindPostgresBin() {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(e.path() / "bin" / "initdb")) found.push_back(e.path() / "bin");
  if (found.empty()) return {};
  std::sort(found.begin(), found.end());
  return found.back().string();
}

// A cluster of its own in `dir` (owned by `user` when the test runs as
// root), listening on a Unix socket there only; stopped when it goes.
class Cluster {
 public:
  Cluster(const fs::path &dir, const std::string &bin) : dir_(dir), bin_(bin) {
    if (geteuid() == 0) {
      as_ = "runuser -u nobody -- ";
      std::string out, err;
      if (Shell("chown -R nobody " + Quote(dir_.string()), out, err, dir_.parent_path()) != 0)
        failure_ = "chown: " + err;
    }
  }
  ~Cluster() {
    if (started_) {
      std::string out, err;
      Shell(as_ + Quote(bin_ + "/pg_ctl") + " -D " + Quote((dir_ / "data").string()) +
                " -m immediate -w stop",
            out, err, dir_.parent_path());
    }
  }
  // Answers what went wrong, or nothing once the server takes connections.
  std::string Start() {
    if (!failure_.empty()) return failure_;
    std::string out, err;
    const std::string data = Quote((dir_ / "data").string());
    if (Shell(
            as_ + Quote(bin_ + "/initdb") + " -D " + data + " -A trust -U vrg -E UTF8 --no-locale",
            out, err, dir_.parent_path()) != 0)
      return "initdb: " + err;
    const std::string options = "-k " + dir_.string() + " -c listen_addresses=''";
    if (Shell(as_ + Quote(bin_ + "/pg_ctl") + " -D " + data + " -o " + Quote(options) + " -l " +
                  Quote((dir_ / "server.log").string()) + " -w start",
              out, err, dir_.parent_path()) != 0)
      return "pg_ctl start: " + err + ReadFile(dir_ / "server.log");
    started_ = true;
    return {};
  }
  // psql on the server's socket, stopping at the first error.
  std::string Psql(const std::string &arguments) const {
    return as_ + Quote(bin_ + "/psql") + " -X -q -v ON_ERROR_STOP=1 -h " + Quote(dir_.string()) +
           " -U vrg -d postgres " + arguments;
  }

 private:
  fs::path dir_;
  std::string bin_, as_, failure_;
  bool started_ = false;
};

class SqlLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vrg_sql_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "pg");
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    std::mt19937 random(20240131);
    // One record all blank but its ID, then more than two transactions.
    std::string table = "1,\"\",\"\",,,,,        , ,, \r\n";
    for (int id = 2; id <= 12000; ++id) table += Line(random, id);
    WriteFile(dir_ / "order.vrg", table);
    spec_.clear();
    for (const Column &c : COLUMNS) spec_ += (spec_.empty() ? "" : ",") + std::string(c.spec);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // vrg read of the table in `format`, into `out`.
  void Read(const std::string &format, const std::string &extra, std::string &out) {
    std::string err;
    ASSERT_EQ(Shell(Quote(VRG_CLI_PATH) + " read " + Quote((dir_ / "order.vrg").string()) +
                        " --fields " + Quote(spec_) + " --format " + format + extra,
                    out, err, dir_),
              0)
        << err;
  }

  fs::path dir_;
  std::string spec_;
};

TEST_F(SqlLoad, SqliteLoadsItAndGivesBackEveryValue) {
  std::string sql, csv, out, err;
  Read("sql", "", sql);  // the table "order", from the file's base name
  Read("csv", "", csv);
  WriteFile(dir_ / "load.sql", sql);
  const std::string db = Quote((dir_ / "db.sqlite").string());
  ASSERT_EQ(
      Shell("sqlite3 -bail " + db + " < " + Quote((dir_ / "load.sql").string()), out, err, dir_), 0)
      << "sqlite3 (scripts/install-deps.sh installs it): " << err;
  ASSERT_TRUE(err.empty()) << err;
  WriteFile(dir_ / "query.sql", std::string(".mode csv\n.headers off\n.nullvalue ") + NULL_MARK +
                                    "\n" + Select("order", true));
  ASSERT_EQ(
      Shell("sqlite3 -bail " + db + " < " + Quote((dir_ / "query.sql").string()), out, err, dir_),
      0)
      << err;
  ExpectSameRows(csv, out, "sqlite3");
}

TEST_F(SqlLoad, PostgresqlLoadsItAndGivesBackEveryValue) {
  const std::string bin = FindPostgresBin();
  ASSERT_FALSE(bin.empty())
      << "no /usr/lib/postgresql/*/bin/initdb: scripts/install-deps.sh installs postgresql";
  std::string sql, csv, out, err;
  Read("sql", " --table 'Order Lines'", sql);
  Read("csv", "", csv);
  WriteFile(dir_ / "load.sql", sql);
  WriteFile(dir_ / "query.sql", Select("Order Lines", false));
  Cluster cluster(dir_ / "pg", bin);
  const std::string failure = cluster.Start();
  ASSERT_TRUE(failure.empty()) << "the PostgreSQL server did not start: " << failure;
  ASSERT_EQ(Shell(cluster.Psql("-f " + Quote((dir_ / "load.sql").string())), out, err, dir_), 0)
      << "psql: " << err;
  ASSERT_TRUE(err.empty()) << err;
  ASSERT_EQ(Shell(cluster.Psql("--csv -P " + Quote(std::string("null=") + NULL_MARK) + " -f " +
                               Quote((dir_ / "query.sql").string())),
                  out, err, dir_),
            0)
      << "psql: " << err;
  // psql's CSV has a header row, as read's does.
  ExpectSameRows(csv, out.substr(out.find('\n') + 1), "psql");
}

}  // namespace
