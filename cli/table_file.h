// table_file.h - where `vrg write` puts a table, and how it keeps a table
// from looking complete before it is.
//
// A table is written under a temporary name next to its final one and
// renamed over it only when every record was stored and the driver closed
// the file without a failure.  On any failure, and on an interrupt, the
// temporary file is removed, so TABLE is either the whole new table or
// whatever it was before.
#pragma once

#include <string>

namespace vrgcli {

// The file a table name stands for: the name itself when it exists or its
// last component has a '.', else the name with ".VRG" (the default
// extension the driver gives when it opens a table).
std::string TableFileName(const std::string &table);

class PartialFile {
 public:
  explicit PartialFile(std::string finalName);  // nothing is created yet
  ~PartialFile();                               // removes the file unless committed
  PartialFile(const PartialFile &) = delete;
  PartialFile &operator=(const PartialFile &) = delete;

  const std::string &Path() const { return path_; }
  // Renames the file over the final name.  Throws TableError when it cannot.
  void Commit();

 private:
  std::string final_, path_;
  bool committed_ = false;
};

}  // namespace vrgcli
