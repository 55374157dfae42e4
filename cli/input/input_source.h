// input_source.h - where the bytes of `vrg write`'s input come from: a
// file descriptor (standard input) or, for tests and fuzzing, bytes in
// memory.
//
// A source hands out its bytes in order, as they come; the end of its
// bytes is the only end it answers.  A descriptor that cannot be read
// (a folder, a closed descriptor, a failing device) is an error naming the
// source and the system's reason, never the end of the input: a write
// must not turn an unreadable input into a short table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vrgcli {

class InputSource {
 public:
  virtual ~InputSource() = default;
  // Appends up to `want` (at least 1) further bytes to `data`; false, with
  // nothing appended, at the end.  Throws InputError when the bytes cannot
  // be read.
  virtual bool Append(std::string &data, std::size_t want) = 0;
  // The source in messages ("standard input").
  const std::string &Name() const { return name_; }

 protected:
  explicit InputSource(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
};

// A descriptor, read through sys::Read (system_calls.h); an interrupted
// read is tried again.
class DescriptorSource : public InputSource {
 public:
  DescriptorSource(int fd, std::string name) : InputSource(std::move(name)), fd_(fd) {}
  bool Append(std::string &data, std::size_t want) override;

 private:
  int fd_;
};

// Bytes in memory, which must outlive the source; handed out in pieces of
// at most `piece` bytes, so that a test can cut its input anywhere.
class MemorySource : public InputSource {
 public:
  explicit MemorySource(std::string_view bytes, std::size_t piece = static_cast<std::size_t>(-1),
                        std::string name = "input")
      : InputSource(std::move(name)), bytes_(bytes), piece_(piece) {}
  bool Append(std::string &data, std::size_t want) override;

 private:
  std::string_view bytes_;  // those not handed out yet
  std::size_t piece_;
};

}  // namespace vrgcli
