// table_file.h - where `vrg write` (and `read -o`) puts its file, and how
// it keeps a file from looking complete before it is.
//
// The file goes where TABLE leads:
//   - a regular file, or a name that does not exist yet: the file is
//     written under a temporary name next to it, `.vrg-<12 random
//     letters>.partial`, whatever TABLE's own name is (so any name the
//     system allows can be written), and renamed over it only when every
//     record was stored and the file was closed without a failure.  The
//     tool creates the temporary file itself, new and exclusively, and
//     never through a link (a name planted in its way is never opened: a
//     few fresh names are tried, then the write fails); the driver writes
//     through that very descriptor, handed to the host double's create
//     service.  Its data is on the disk (fsync) before the rename; it
//     keeps the mode of the file it replaces (and the owner, when run as
//     root), and is 0600 until then.  Its folder is opened before the
//     rename and synced after it; a failure of that sync (or of the
//     folder's close) comes once the new file is in place, and is an
//     error whose message says "written, but".  On any other failure,
//     and on every signal (and Windows console break) that ends the
//     process, the temporary file is removed, so TABLE is either the
//     whole new file or whatever it was before.
//   - a symbolic link: the same, for the file the link leads to, in that
//     file's folder; the link stays a link.
//   - a FIFO or a device: written straight to it, so that a reader gets
//     the records and a full device is reported.
//   - "-": standard output; the table is written to a temporary file in
//     the temporary folder and copied out after the close.
// Two writers of one TABLE each write a temporary file of their own; the
// last rename wins, and TABLE is always one writer's whole file.
#pragma once

#include <cstdio>
#include <string>

namespace vrgcli {

// The file a table name stands for: the name itself when it exists or its
// last component has a '.', else the name with ".VRG" (the default
// extension the driver gives when it opens a table), or with ".vrg" when
// only that one exists.  So a new name gets ".VRG", and `write` replaces
// an existing TABLE.vrg rather than making a second table beside it.
std::string TableFileName(const std::string &table);

class TableTarget {
 public:
  // Finds where TABLE leads and, unless it is written straight to, creates
  // the temporary file.  With `tableName` the driver writes the file: the
  // name gets ".VRG" as TableFileName says and the temporary file is
  // handed to the host for the driver's create of Path().  Without it the
  // name is taken as given and the tool writes through Stream() (a file
  // that is not a table, such as the output of read -o).  Throws
  // TableError when TABLE leads nowhere a file can go (a folder, a loop of
  // links) or the temporary file cannot be made.
  explicit TableTarget(const std::string &table, bool tableName = true);
  ~TableTarget();  // removes the temporary file unless committed
  TableTarget(const TableTarget &) = delete;
  TableTarget &operator=(const TableTarget &) = delete;

  const std::string &Shown() const { return shown_; }  // the file in messages
  const std::string &Path() const { return path_; }    // the file the driver creates
  bool ToStandardOutput() const { return kind_ == Kind::STDOUT; }
  // The stream the tool writes the file through (without `tableName`):
  // the temporary file's own descriptor, or the FIFO or device opened for
  // writing.  The target owns it and closes it in Commit or at its end.
  // Throws TableError when a FIFO or device cannot be opened.
  std::FILE *Stream();
  // Puts the closed file in its place (flushing and closing Stream()
  // first).  Throws TableError when it cannot; TABLE is then as it was,
  // unless the message says "FILE: written, but": the failure came after
  // the new file took its place (the sync of its folder; for standard
  // output, the removal of the temporary file).
  void Commit();

 private:
  enum class Kind { REPLACE, DIRECT, STDOUT };
  // Creates the temporary file in `folder` with `mode` (fd_, path_).
  void CreateTemporary(const std::string &folder, unsigned mode);
  // Closes the stream and the descriptor; throws TableError when a close
  // fails.
  void CloseOwn();
  // Lets go of everything (the destructor's work): closes what is open,
  // removes the temporary file unless it was committed.
  void Discard();
  void Replace();
  void CopyOut();

  Kind kind_ = Kind::REPLACE;
  std::string shown_, final_, path_;
  int fd_ = -1;                  // the temporary file's descriptor, until closed
  std::FILE *stream_ = nullptr;  // Stream(), until closed
  bool adopted_ = false;         // handed to the host for the driver's create
  int slot_ = -1;                // the temporary file's place in exit_cleanup.h
  bool committed_ = false;
};

}  // namespace vrgcli
