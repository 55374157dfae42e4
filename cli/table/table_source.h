// table_source.h - the file the driver (or, for `sniff`, the tool itself)
// reads for the TABLE of `read`, `info`, `check` and `sniff`.
//
// The driver reads a table as a file it can rewind, and takes every byte
// of it as data.  So:
//   - TABLE exists: it is read as given, with or without an extension;
//     ".VRG" is added only to a name without one that does not exist.
//   - "-" (standard input), a pipe, a FIFO or a device cannot be rewound:
//     it is copied whole, in order, to a temporary file first, which the
//     driver then reads.  A closed standard input is an error, as is any
//     failed read of the input.
//   - A UTF-8 byte order mark at the start (as spreadsheets write it) is no
//     data: the file is read from the byte after it (through a temporary
//     copy), and this is said once on standard error.
//   - UTF-16 text (by its byte order mark, or as the layout or the command
//     line says) is read through a UTF-8 copy, said once on standard
//     error; a unit that is no UTF-16 text is an error at its byte offset.
//   - A file named without an extension is reached through a temporary
//     link that has one, since the driver would add ".VRG" to its name.
//   - A regular file read in place must not change while the command reads
//     it: its size and modification time from the moment it was found are
//     compared at the end (RequireUnchanged).  A file copied is compared
//     when its copy is complete.
// Temporary files and links are owned from the instant they exist: they
// are removed as soon as the driver has the file open, and on every exit
// before that, a failure half way through making them included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/layout/layout.h"

namespace vrgcli {

// The folder for temporary files: $TMPDIR; on Windows $TEMP or $TMP (the
// user's own temporary folder); else /tmp.
std::string TemporaryFolder();

class TableSource {
 public:
  // Finds the file for TABLE and prepares it; throws TableError when the
  // input cannot be read or copied.  With `keepMark` a UTF-8 byte order
  // mark stays in the file, for the commands that look at the file's own
  // bytes (check, sniff); UTF-16 is converted all the same, since their
  // lines are the UTF-8 text.
  explicit TableSource(const std::string &table, bool keepMark = false);
  ~TableSource();  // removes what is left of the temporary files
  TableSource(const TableSource &) = delete;
  TableSource &operator=(const TableSource &) = delete;

  const std::string &Shown() const { return shown_; }  // the table in messages
  const std::string &Path() const { return path_; }    // what the driver opens
  // A descriptor of its own (the caller closes it) of the file the driver
  // reads: a duplicate of the one the file was found by when it is read in
  // place, so that whoever reads it besides the driver reads that file even
  // if its name is given to another meanwhile; else the tool's own copy,
  // opened by its name.  -1 (errno set) when neither can be had.
  int OpenAgain() const;
  // Whether the driver reads another file than the one named (a copy or a
  // link), so its file name is not the user's.
  bool ReadsCopyOrLink() const { return copyOrLink_; }
  // Whether the file was UTF-16 (by its byte order mark, or as the
  // command said) and is read through a UTF-8 copy.
  bool ConvertedFromUtf16() const { return utf16_; }

  // The layout the command runs with (ResolveLayout over this file).  When
  // it says the file is UTF-16, the file is converted first if its mark
  // did not already say so, and a header line's names are read from the
  // UTF-8 text.  Throws TableError when the text is UTF-16 but the layout
  // names another character set for it, or when the file starts with a
  // UTF-8 byte order mark.
  ResolvedLayout Resolve(const LayoutArguments &command);
  // Reads the file from here on through a UTF-8 copy of its UTF-16 text
  // (nothing when it is so read already).  Before the driver opens it.
  void ConvertFromUtf16();

  // The driver has the file open: the temporary names can go.  Throws
  // TableError naming one that cannot be removed (it stays owned: the
  // destructor and a signal try again).  On Windows, which removes no file
  // the host holds open, Finish removes them after the close.
  void Opened();
  // Throws TableError when the file read in place changed (its size or
  // modification time) since it was found: the records read may be a mix
  // of two versions, or end in a fragment.  Called once everything is
  // read, before Finish.
  void RequireUnchanged() const;
  // Everything is read: closes the file read in place and removes what is
  // left of the temporary files.  A failed close or removal is a
  // TableError, as any failed call of the tool's own is (the destructor
  // would pass over it).
  void Finish();

 private:
  // A descriptor of ours, closed by its destructor.
  struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor();
    // Closes it now; false, with errno, when the close fails.
    bool Close();
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
  };

  // A temporary file or folder of ours, from the instant it exists:
  // registered with exit_cleanup.h and removed by Remove or the
  // destructor, so a throw at any later point leaves nothing behind.
  class Temporary {
   public:
    Temporary() = default;
    ~Temporary();
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;
    // Takes over `other`'s file, after removing its own (Release).
    void Take(Temporary &other, const std::string &shown);
    void Own(const std::string &path, bool folder = false);
    // Removes the file; false, with errno, when it cannot (it stays ours).
    bool Remove();
    // Removes the file; throws TableError naming it (a temporary of the
    // table `shown`) when it cannot.
    void Release(const std::string &shown);
    const std::string &Path() const { return path_; }
    bool Empty() const { return path_.empty(); }

   private:
    std::string path_;
    bool folder_ = false;
    int slot_ = -1;  // the place in exit_cleanup.h
  };

  // What is compared to find a change: size and modification time.
  struct Stamp {
    std::int64_t size = 0, seconds = 0, nanoseconds = 0;
    bool operator==(const Stamp &) const = default;
  };
  static bool StampOf(int fd, Stamp &stamp);

  // A new temporary file for a copy, owned by `copy`, created afresh
  // (never an existing name or link), open for writing.
  int NewCopy(Temporary &copy) const;
  // Copies the rest of `in` to a new temporary file, which the driver then
  // reads in place of the file so far.  `start`: the bytes already read
  // from `in`.  The first bytes decide: a UTF-16 mark (or `utf16`)
  // converts, a UTF-8 mark is left out unless kept.  A watched file is
  // compared once copied, and watched no longer.
  void Spool(int in, std::string_view start, bool utf16);
  // Throws when the file watched changed since it was found.
  void CompareWatched() const;
  // Closes `file`, which was only read; throws TableError when the close
  // fails.
  void CloseRead(Descriptor &file) const;

  bool keepMark_ = false;
  bool utf8Mark_ = false;  // the file starts with the UTF-8 byte order mark

  std::string shown_, path_;
  // Declared in the order they are made: the link is removed before its
  // folder.
  Temporary folder_;    // the folder holding a link
  Temporary file_;      // the temporary copy or link
  Descriptor watched_;  // the regular file read in place
  Stamp stamp_;         // its size and time when it was found
  bool copyOrLink_ = false;
  bool utf16_ = false;
};

}  // namespace vrgcli
