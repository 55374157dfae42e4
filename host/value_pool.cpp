// value_pool.cpp - the runtime's host values: strings, floats, dates and
// name objects, and the pool that holds the values a call makes.
//
// The pool is a bump arena over large chunks: making a value costs a
// pointer move, and ReleaseValues(mark) rewinds to the state at the mark,
// keeping the chunks for reuse, so a host that releases after each call
// (Table does) runs through any number of records in flat memory.  A mark
// is the number of values made so far; the arena position before each
// value is kept so that any mark can be rewound to.
//
// Representations (the driver sees none of them; only services read them):
//   string  the address of its characters; a 32-bit length stands just
//           before them and a NUL just after, so the text is writable in
//           place and usable as a C text
//   float   the address of a double in the pool
//   date    the day as the integer YYYYMMDD; 0 is the empty date
//   name    the address of an interned name object that lives until exit
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/host_services.h"
#include "host/runtime_control.h"
#include "host/runtime_state.h"

namespace {

constexpr std::size_t CHUNK_SIZE = 1 << 20;
constexpr std::size_t ALIGN = 8;

struct Chunk {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t capacity;
};

// Where the next value goes.
struct Position {
  std::size_t chunk;  // index into chunks
  std::size_t used;   // bytes used in that chunk
};

// The positions before each value made, as a stack.  Pushing is a store
// and a count while there is room; the storage only grows (it is kept when
// values are released), so a host that releases per record stops growing
// it after the first record.
class Positions {
 public:
  std::size_t size() const { return count_; }
  const Position &operator[](std::size_t i) const { return items_[i]; }
  void push_back(const Position &p) {
    if (count_ == items_.size()) [[unlikely]]
      Grow();
    items_[count_++] = p;
  }
  void resize(std::size_t n) { count_ = n; }  // n <= size() only
  bool HasRoom() const { return count_ < items_.size(); }
  void PushWithRoom(const Position &p) { items_[count_++] = p; }  // HasRoom() only

 private:
  [[gnu::noinline]] void Grow() { items_.resize(items_.empty() ? 64 : items_.size() * 2); }
  std::vector<Position> items_;
  std::size_t count_ = 0;
};

struct Pool {
  std::vector<Chunk> chunks;
  Position at{0, 0};
  Positions before;               // before[i]: position before value i was made
  unsigned char *base = nullptr;  // bytes of chunks[at.chunk], or null before the first
  std::size_t capacity = 0;       // and their number
};

// Points base and capacity at the chunk of pool.at.
void SeeCurrentChunk(Pool &pool) {
  if (pool.at.chunk < pool.chunks.size()) {
    pool.base = pool.chunks[pool.at.chunk].bytes.get();
    pool.capacity = pool.chunks[pool.at.chunk].capacity;
  } else {
    pool.base = nullptr;
    pool.capacity = 0;
  }
}

// Copies n bytes, n small, without a call: two overlapping fixed-size
// copies that read and write only the n bytes.
inline void CopySmall(unsigned char *d, const unsigned char *s, std::size_t n) {
  if (n > 32) {
    std::memcpy(d, s, n);
  } else if (n >= 16) {
    std::memcpy(d, s, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n != 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

// Sets n bytes to blanks without a call for n up to 32: overlapping 8-byte
// stores that write only the n bytes.
inline void FillBlanks(unsigned char *d, std::size_t n) {
  constexpr std::uint64_t BLANKS = 0x2020202020202020ull;
  if (n > 32) {
    std::memset(d, ' ', n);
  } else if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(d + i, &BLANKS, 8);
    std::memcpy(d + n - 8, &BLANKS, 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) d[i] = ' ';
  }
}

// The pool is made on first use and never destroyed, so it outlives every
// static user.  A plain pointer test instead of a guarded local static: the
// runtime is used from one thread, and the fast paths below run per value.
Pool *g_pool = nullptr;

inline Pool &ThePool() {
  if (g_pool == nullptr) [[unlikely]]
    g_pool = new Pool;
  return *g_pool;
}

// A name object: its text, interned.
struct Name {
  std::string text;
};

struct Names {
  std::unordered_map<std::string, std::unique_ptr<Name>> byText;
  std::unordered_map<const Name *, bool> known;
};

Names &TheNames() {
  static Names *names = new Names;
  return *names;
}

const Name *KnownName(VrgWord sym) {
  const Names &n = TheNames();
  auto *p = reinterpret_cast<const Name *>(sym);
  return n.known.count(p) ? p : nullptr;
}

// The length word of a string value.
std::uint32_t &LengthOf(VrgWord str) {
  return *reinterpret_cast<std::uint32_t *>(reinterpret_cast<unsigned char *>(str) -
                                            sizeof(std::uint32_t));
}

// The slow path of PoolAllocate: the current chunk has no room.
[[gnu::noinline]] void *AllocateInNextChunk(Pool &pool, std::size_t need);

// `size` bytes on the pool's alignment.  Room in the current chunk is a
// pointer move; the rest goes to the slow path.
[[gnu::always_inline]] inline void *Allocate(std::size_t size) {
  Pool &pool = ThePool();
  const std::size_t need = (size + ALIGN - 1) & ~(ALIGN - 1);
  if (pool.at.used + need <= pool.capacity) [[likely]] {
    pool.before.push_back(pool.at);
    void *p = pool.base + pool.at.used;
    pool.at.used += need;
    return p;
  }
  return AllocateInNextChunk(pool, need);
}

// `size` bytes on the pool's alignment when the pool, its chunk and its
// positions have room for them (a pointer move and a store, no call), else
// null: the caller then takes its own out-of-line path through Allocate.
// The values' fast paths are built on it so that they save no registers.
[[gnu::always_inline]] inline unsigned char *AllocateWithRoom(std::size_t size) {
  Pool *pool = g_pool;
  const std::size_t need = (size + ALIGN - 1) & ~(ALIGN - 1);
  if (pool == nullptr || pool->at.used + need > pool->capacity || !pool->before.HasRoom())
      [[unlikely]]
    return nullptr;
  pool->before.PushWithRoom(pool->at);
  unsigned char *block = pool->base + pool->at.used;
  pool->at.used += need;
  return block;
}

// The string value of the len bytes at p in `block`: length word, then the
// characters, then the NUL.
[[gnu::always_inline]] inline VrgWord PlaceString(unsigned char *block, const char *p,
                                                  std::size_t len) {
  unsigned char *chars = block + ALIGN;
  if (p && len) CopySmall(chars, reinterpret_cast<const unsigned char *>(p), len);
  chars[len] = 0;
  const VrgWord str = reinterpret_cast<VrgWord>(chars);
  LengthOf(str) = static_cast<std::uint32_t>(len);
  return str;
}

// MakePoolString when the pool, its chunk or its positions need more room.
[[gnu::noinline]] VrgWord MakePoolStringSlow(const char *p, std::size_t len) {
  return PlaceString(static_cast<unsigned char *>(Allocate(ALIGN + len + 1)), p, len);
}

// A string value of the len bytes at p (none when p is null).  The
// characters start on the pool's alignment plus one word, so the length
// word sits right before them.  With room everywhere it makes no call, so
// it saves no registers: a string is made for every field of every record.
[[gnu::always_inline]] inline VrgWord MakePoolString(const char *p, std::size_t len) {
  unsigned char *block = AllocateWithRoom(ALIGN + len + 1);
  if (block == nullptr) [[unlikely]]
    return MakePoolStringSlow(p, len);
  return PlaceString(block, p, len);
}

void *AllocateInNextChunk(Pool &pool, std::size_t need) {
  if (pool.chunks.empty()) pool.chunks.push_back(Chunk{nullptr, 0});
  Position at = pool.at;
  if (at.used + need > pool.chunks[at.chunk].capacity) {
    // Move to the next chunk; one that is missing or too small is replaced
    // (nothing live lies beyond the current chunk).
    at.chunk = pool.chunks[at.chunk].capacity == 0 ? at.chunk : at.chunk + 1;
    at.used = 0;
    if (at.chunk == pool.chunks.size()) pool.chunks.push_back(Chunk{nullptr, 0});
    Chunk &c = pool.chunks[at.chunk];
    if (c.capacity < need) {
      c.capacity = need > CHUNK_SIZE ? need : CHUNK_SIZE;
      c.bytes.reset(new unsigned char[c.capacity]);
    }
  }
  pool.before.push_back(pool.at);
  void *p = pool.chunks[at.chunk].bytes.get() + at.used;
  at.used += need;
  pool.at = at;
  SeeCurrentChunk(pool);
  return p;
}

}  // namespace

namespace brelom::detail {

[[gnu::noinline]] void *PoolAllocateSlow(std::size_t size) {
  return Allocate(size);
}

void *PoolAllocate(std::size_t size) {
  if (unsigned char *p = AllocateWithRoom(size)) [[likely]]
    return p;
  return PoolAllocateSlow(size);
}

VrgWord PoolString(const char *p, std::size_t len) {
  return MakePoolString(p, len);
}

char *PoolText(std::size_t len) {
  auto *text = reinterpret_cast<char *>(AllocateWithRoom(len + 1));
  if (text == nullptr) [[unlikely]]
    text = static_cast<char *>(PoolAllocateSlow(len + 1));
  text[len] = 0;
  return text;
}

}  // namespace brelom::detail

namespace brelom {

std::size_t ValueMark() {
  return ThePool().before.size();
}

void ReleaseValues(std::size_t mark) {
  Pool &pool = ThePool();
  if (mark >= pool.before.size()) return;
  const Position at = pool.before[mark];
  pool.before.resize(mark);
  const bool sameChunk = at.chunk == pool.at.chunk;
  pool.at = at;
  if (!sameChunk) SeeCurrentChunk(pool);
}

std::size_t LiveValues() {
  return ThePool().before.size();
}

VrgWord MakeString(const std::string &s) {
  return MakePoolString(s.data(), s.size());
}

std::string StringOf(VrgWord strValue) {
  return std::string(CharactersOf(strValue));
}

VrgWord MakeFloat(double d) {
  auto *p = static_cast<double *>(Allocate(sizeof(double)));
  *p = d;
  return reinterpret_cast<VrgWord>(p);
}

VrgWord MakeDate(std::uint32_t yyyymmdd) {
  return yyyymmdd;
}

std::string NameOf(VrgWord symName) {
  const Name *n = KnownName(symName);
  return n ? n->text : std::string();
}

}  // namespace brelom

// A string value: a writable copy of the ulLen bytes at p (any bytes, NUL
// included).  Lives in the value pool.
extern "C" VRG_SERVICE VrgWord VRG_CALL RtMakeString(const char *p, std::uint32_t ulLen) {
  return MakePoolString(p, p ? ulLen : 0);
}

// The name object for the text; the same text always gives the same object,
// and it lives until the runtime ends.
extern "C" VRG_SERVICE VrgWord VRG_CALL RtMakeName(const char *pszResolved) {
  Names &n = TheNames();
  std::string text = pszResolved ? pszResolved : "";
  auto it = n.byText.find(text);
  if (it == n.byText.end()) {
    auto name = std::make_unique<Name>(Name{text});
    n.known[name.get()] = true;
    it = n.byText.emplace(std::move(text), std::move(name)).first;
  }
  return reinterpret_cast<VrgWord>(it->second.get());
}

// A pool string of the name's text; an empty string for a word that is no
// name object (0 included).
extern "C" VRG_SERVICE VrgWord VRG_CALL RtNameToString(VrgWord symName) {
  const Name *n = KnownName(symName);
  return n ? brelom::detail::PoolString(n->text.data(), n->text.size())
           : brelom::detail::PoolString(nullptr, 0);
}

// ulWidth bytes at pDst: the string's characters (as many as fit), then
// blanks.  A null string gives blanks only.
extern "C" VRG_SERVICE void VRG_CALL RtCopyString(void *pDst, VrgWord strValue,
                                                  std::uint32_t ulWidth) {
  auto *dst = static_cast<unsigned char *>(pDst);
  std::uint32_t n = strValue ? LengthOf(strValue) : 0;
  if (n > ulWidth) n = ulWidth;
  CopySmall(dst, reinterpret_cast<const unsigned char *>(strValue), n);
  FillBlanks(dst + n, ulWidth - n);
}

// ulWidth bytes at pDst: the text up to its NUL (as much as fits), then
// blanks.  A null text gives blanks only.
extern "C" VRG_SERVICE void VRG_CALL RtCopyText(void *pDst, const char *pszText,
                                                std::uint32_t ulWidth) {
  auto *dst = static_cast<unsigned char *>(pDst);
  std::uint32_t n = 0;
  if (pszText) {
    const void *nul = std::memchr(pszText, 0, ulWidth);
    n = nul ? static_cast<std::uint32_t>(static_cast<const char *>(nul) - pszText) : ulWidth;
  }
  CopySmall(dst, reinterpret_cast<const unsigned char *>(pszText), n);
  FillBlanks(dst + n, ulWidth - n);
}
