// table_file.cpp - final and temporary table names.

#include "cli/table_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/cli_errors.h"

namespace vrgcli {
namespace {

// The temporary file of the write in progress, for the interrupt handler.
volatile std::sig_atomic_t g_armed = 0;
char g_partial[4096];

// Runs inside a signal, so it keeps to unlink and _exit, which POSIX allows there, and reads a
// plain char array instead of a std::string. SIGINT is 2, so an interrupt exits with 130.
extern "C" void RemovePartialAndExit(int signal) {
  if (g_armed) unlink(g_partial);
  _exit(128 + signal);
}

}  // namespace

// Only the last component is searched for a dot: a missing data.v1/orders becomes
// data.v1/orders.VRG. lstat does not follow links, so a dangling link counts as existing.
std::string TableFileName(const std::string &table) {
  const std::size_t slash = table.find_last_of('/');
  const std::string last = slash == std::string::npos ? table : table.substr(slash + 1);
  struct stat st {};
  if (last.find('.') != std::string::npos || lstat(table.c_str(), &st) == 0) return table;
  return table + ".VRG";
}

PartialFile::PartialFile(std::string finalName)
    : final_(std::move(finalName)),
      path_(final_ + "." + std::to_string(static_cast<long>(getpid())) + ".partial") {
  // A path that does not fit with its NUL is not given to the handler; the destructor still
  // removes that file.
  if (path_.size() < sizeof g_partial) {
    std::memcpy(g_partial, path_.c_str(), path_.size() + 1);
    g_armed = 1;
    std::signal(SIGINT, RemovePartialAndExit);
    std::signal(SIGTERM, RemovePartialAndExit);
    std::signal(SIGHUP, RemovePartialAndExit);
  }
}

PartialFile::~PartialFile() {
  g_armed = 0;
  if (!committed_) std::remove(path_.c_str());
}

void PartialFile::Commit() {
  if (std::rename(path_.c_str(), final_.c_str()) != 0)
    throw TableError(final_ + ": cannot replace it with the new table: " + std::strerror(errno));
  committed_ = true;
  // Disarmed only after the rename: until then an interrupt must still find the temporary file to
  // remove.
  g_armed = 0;
}

}  // namespace vrgcli
