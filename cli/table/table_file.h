// table_file.h - where `vrg write` puts a table, and how it keeps a table
// from looking complete before it is.
//
// The table goes where TABLE leads:
//   - a regular file, or a name that does not exist yet: the table is
//     written under a temporary name TABLE.<pid>.partial next to it, and
//     renamed over it only when every record was stored and the driver
//     closed the file without a failure; its data is on the disk (fsync)
//     before the rename, and it keeps the mode of the file it replaces
//     (and the owner, when run as root).  On any failure, and on every
//     signal that ends the process, the temporary file is removed, so
//     TABLE is either the whole new table or whatever it was before.
//   - a symbolic link: the same, for the file the link leads to, in that
//     file's folder; the link stays a link.
//   - a FIFO or a device: written straight to it, so that a reader gets
//     the records and a full device is reported.
//   - "-": standard output; the table is written to a temporary file and
//     copied out after the close.
#pragma once

#include <string>

namespace vrgcli {

// The file a table name stands for: the name itself when it exists or its
// last component has a '.', else the name with ".VRG" (the default
// extension the driver gives when it opens a table).
std::string TableFileName(const std::string &table);

class TableTarget {
 public:
  // Finds where TABLE leads; nothing is created yet.  Throws TableError
  // when it leads nowhere a table can go (a folder, a loop of links).
  // Without `tableName` the name is taken as given, with no ".VRG" (a file
  // that is not a table, such as the output of read -o).
  explicit TableTarget(const std::string &table, bool tableName = true);
  ~TableTarget();  // removes the temporary file unless committed
  TableTarget(const TableTarget &) = delete;
  TableTarget &operator=(const TableTarget &) = delete;

  const std::string &Shown() const { return shown_; }  // the table in messages
  const std::string &Path() const { return path_; }    // the file the driver creates
  bool ToStandardOutput() const { return kind_ == Kind::STDOUT; }
  // Puts the closed table in its place.  Throws TableError when it cannot.
  void Commit();

 private:
  enum class Kind { REPLACE, DIRECT, STDOUT };
  void Replace();
  void CopyOut();

  Kind kind_ = Kind::REPLACE;
  std::string shown_, final_, path_;
  int slot_ = -1;  // the temporary file's place in exit_cleanup.h
  bool committed_ = false;
};

}  // namespace vrgcli
