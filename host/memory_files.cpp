// memory_files.cpp - the runtime's files kept in memory, for fuzzing and for
// tests that need no real file.
//
// A memory file is a byte string under its resolved name.  An open handle
// holds the file's bytes (shared with the name, so that a file removed while
// open stays usable through the handle, as an unlinked file does), its
// position and whether it was created for writing.  The answers are those
// of the real-file services (file_services.cpp, which also applies the
// fault injection and keeps the call records before it comes here): reads
// from the position, 0 at the end; a read on a file created for writing
// fails, a write on a file opened for reading writes nothing; a write past
// the end fills the gap with zero bytes; seeks from the start, the current
// position or the end, never before the first byte.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/runtime_control.h"
#include "host/runtime_state.h"

namespace {

constexpr std::uint32_t READ_FAILED = 0xFFFFFFFFu;
constexpr std::size_t MEMORY_FILE_LIMIT = std::size_t{64} << 20;

struct OpenFile {
  std::shared_ptr<std::string> bytes;  // null when the slot is free
  std::size_t pos = 0;
  bool fWritable = false;  // created: written, never read
};

struct Memory {
  bool on = false;
  std::unordered_map<std::string, std::shared_ptr<std::string>> files;
  std::vector<OpenFile> open;  // by handle - FIRST_MEMORY_HANDLE
};

Memory &TheMemory() {
  static Memory *memory = new Memory;  // never destroyed: closes may come at exit
  return *memory;
}

OpenFile *OpenOf(VrgHandle h) {
  Memory &m = TheMemory();
  if (!brelom::detail::IsMemoryHandle(h)) return nullptr;
  const auto i = static_cast<std::size_t>(h - brelom::detail::FIRST_MEMORY_HANDLE);
  return i < m.open.size() && m.open[i].bytes ? &m.open[i] : nullptr;
}

}  // namespace

namespace brelom::detail {

bool MemoryFilesOn() {
  return TheMemory().on;
}

VrgHandle MemoryOpen(const std::string &resolved, bool fCreate) {
  Memory &m = TheMemory();
  if (resolved.empty()) return VRG_NO_FILE;
  auto it = m.files.find(resolved);
  if (it == m.files.end()) {
    if (!fCreate) return VRG_NO_FILE;
    it = m.files.emplace(resolved, std::make_shared<std::string>()).first;
  }
  if (fCreate) it->second->clear();
  std::size_t i = 0;
  while (i < m.open.size() && m.open[i].bytes) ++i;
  if (i == m.open.size()) m.open.emplace_back();
  m.open[i] = OpenFile{it->second, 0, fCreate};
  return FIRST_MEMORY_HANDLE + static_cast<VrgHandle>(i);
}

bool MemoryClose(VrgHandle h) {
  OpenFile *f = OpenOf(h);
  if (!f) return false;
  *f = OpenFile{};
  return true;
}

std::uint32_t MemoryRead(VrgHandle h, void *pBuf, std::uint32_t ulCount) {
  OpenFile *f = OpenOf(h);
  if (!f || f->fWritable) return READ_FAILED;
  const std::string &bytes = *f->bytes;
  if (f->pos >= bytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(ulCount, bytes.size() - f->pos);
  if (n != 0) std::memcpy(pBuf, bytes.data() + f->pos, n);
  f->pos += n;
  return static_cast<std::uint32_t>(n);
}

std::uint32_t MemoryWrite(VrgHandle h, const void *pBuf, std::uint32_t ulCount) {
  OpenFile *f = OpenOf(h);
  if (!f || !f->fWritable) return 0;
  std::string &bytes = *f->bytes;
  const std::size_t room = f->pos < MEMORY_FILE_LIMIT ? MEMORY_FILE_LIMIT - f->pos : 0;
  const std::size_t n = std::min<std::size_t>(ulCount, room);
  if (n == 0) return 0;
  if (bytes.size() < f->pos + n) bytes.resize(f->pos + n, '\0');
  std::memcpy(bytes.data() + f->pos, pBuf, n);
  f->pos += n;
  return static_cast<std::uint32_t>(n);
}

std::int32_t MemorySeek(VrgHandle h, std::int32_t lOffset, std::uint32_t ulOrigin) {
  OpenFile *f = OpenOf(h);
  if (!f) return -1;
  const std::int64_t base = ulOrigin == 1   ? static_cast<std::int64_t>(f->pos)
                            : ulOrigin == 2 ? static_cast<std::int64_t>(f->bytes->size())
                                            : 0;
  const std::int64_t to = base + lOffset;
  if (to < 0 || to > INT32_MAX) return -1;
  f->pos = static_cast<std::size_t>(to);
  return static_cast<std::int32_t>(to);
}

std::size_t MemoryOpenCount() {
  const std::vector<OpenFile> &open = TheMemory().open;
  return static_cast<std::size_t>(std::count_if(
      open.begin(), open.end(), [](const OpenFile &f) { return f.bytes != nullptr; }));
}

}  // namespace brelom::detail

namespace brelom {

void SetMemoryFiles(bool on) {
  TheMemory().on = on;
}

void PutMemoryFile(const std::string &name, const std::string &bytes) {
  auto &slot = TheMemory().files[name];
  if (slot)
    *slot = bytes;
  else
    slot = std::make_shared<std::string>(bytes);
}

bool GetMemoryFile(const std::string &name, std::string &bytes) {
  const Memory &m = TheMemory();
  const auto it = m.files.find(name);
  if (it == m.files.end()) {
    bytes.clear();
    return false;
  }
  bytes = *it->second;
  return true;
}

void ClearMemoryFiles() {
  TheMemory().files.clear();
}

}  // namespace brelom
