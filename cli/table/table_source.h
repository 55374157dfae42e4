// table_source.h - the file the driver (or, for `sniff`, the tool itself)
// reads for the TABLE of `read`, `info`, `check` and `sniff`.
//
// The driver reads a table as a file it can rewind, and takes every byte
// of it as data.  So:
//   - TABLE exists: it is read as given, with or without an extension;
//     ".VRG" is added only to a name without one that does not exist.
//   - "-" (standard input), a pipe, a FIFO or a device cannot be rewound:
//     it is copied whole, in order, to a temporary file first, which the
//     driver then reads.
//   - A UTF-8 byte order mark at the start (as spreadsheets write it) is no
//     data: the file is read from the byte after it (through a temporary
//     copy), and this is said once on standard error.
//   - A file named without an extension is reached through a temporary
//     link that has one, since the driver would add ".VRG" to its name.
// Temporary files and links are removed as soon as the driver has the file
// open, and on every exit before that.
#pragma once

#include <string>

namespace vrgcli {

// The folder for temporary files: $TMPDIR; on Windows $TEMP or $TMP (the
// user's own temporary folder); else /tmp.
std::string TemporaryFolder();

class TableSource {
 public:
  // Finds the file for TABLE and prepares it; throws TableError when the
  // input cannot be copied.  With `keepMark` a byte order mark stays in
  // the file, for the commands that look at the file's own bytes (check,
  // sniff).
  explicit TableSource(const std::string &table, bool keepMark = false);
  ~TableSource();  // removes what is left of the temporary files
  TableSource(const TableSource &) = delete;
  TableSource &operator=(const TableSource &) = delete;

  const std::string &Shown() const { return shown_; }  // the table in messages
  const std::string &Path() const { return path_; }    // what the driver opens
  // Whether the driver reads another file than the one named (a copy or a
  // link), so its file name is not the user's.
  bool ReadsCopyOrLink() const { return copyOrLink_; }
  // Whether the file was UTF-16 (by its byte order mark, or as the
  // command said) and is read through a UTF-8 copy.
  bool ConvertedFromUtf16() const { return utf16_; }
  // The driver has the file open: the temporary names can go.
  void Opened();

 private:
  // Copies the rest of `fd` to a temporary file, without a leading byte
  // order mark (`markRead`: the caller has read past one already).
  void Spool(int fd, bool markRead);

  bool keepMark_ = false;

  std::string shown_, path_;
  std::string temporary_;         // the temporary file or link, "" when none
  std::string temporaryDir_;      // the folder holding a link, "" when none
  int slot_ = -1, dirSlot_ = -1;  // their places in exit_cleanup.h
  bool copyOrLink_ = false;
  bool utf16_ = false;
};

}  // namespace vrgcli
