// runtime_memory.cpp - the runtime's memory services and their accounting.
//
// Every RtAlloc is its own exact-size block between two guard zones, so a
// write one byte past either end of a driver buffer is found when the block
// is given back.  RtFree checks both guards and that the block is one the
// runtime handed out and has not yet taken back; any damage is reported on
// stderr and the process aborts, because a test must not go on over
// corrupted memory.  New blocks are filled with 0xCD and given-back blocks
// with 0xDD, so code that relies on fresh memory being zero, or reads
// memory it freed, is seen at once.
//
// In AddressSanitizer builds the guards and the header are also poisoned
// while the block is out, so a read or write past either end is reported
// at the faulty access, with its stack, not only at RtFree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "frame/host_services.h"
#include "host/runtime_control.h"
#include "host/runtime_state.h"

#if defined(__SANITIZE_ADDRESS__)
#define BRELOM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRELOM_ASAN 1
#endif
#endif
#if defined(BRELOM_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Marks the bytes unusable (or usable again) for AddressSanitizer; nothing
// in other builds.
void Poison(const void *p, std::size_t n) {
#if defined(BRELOM_ASAN)
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}
void Unpoison(const void *p, std::size_t n) {
#if defined(BRELOM_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

constexpr std::size_t GUARD = 16;                                 // guard bytes on each side
constexpr unsigned char GUARD_BYTE = 0xFD;                        // what the guards hold
constexpr unsigned char FRESH_BYTE = brelom::detail::FRESH_BYTE;  // a new block's contents
constexpr unsigned char FREED_BYTE = 0xDD;                        // a given-back block's contents
constexpr std::uint32_t LIVE_MAGIC = 0x5AFEB10Cu;

// What precedes the guard before every block.
struct alignas(16) BlockHeader {
  std::uint32_t size;   // bytes asked for
  std::uint32_t magic;  // LIVE_MAGIC while the block is out
};

struct Accounts {
  std::uint64_t allocs = 0;
  std::uint64_t frees = 0;
  std::unordered_set<const void *> live;  // user addresses of blocks out
};

Accounts &State() {
  static Accounts *accounts = new Accounts;  // never destroyed: frees may come at exit
  return *accounts;
}

[[noreturn]] void Damaged(const void *p, const char *what) {
  std::fprintf(stderr, "brelom: RtFree(%p): %s\n", p, what);
  std::fflush(stderr);
  std::abort();
}

bool GuardIntact(const unsigned char *g) {
  for (std::size_t i = 0; i < GUARD; ++i)
    if (g[i] != GUARD_BYTE) return false;
  return true;
}

}  // namespace

// A block of exactly ulSize bytes (0 allowed); null only when the call is
// made to fail (brelom::FailAt with Service::ALLOC).
extern "C" VRG_SERVICE void *VRG_CALL RtAlloc(std::uint32_t ulSize) {
  if (brelom::detail::Strike(brelom::Service::ALLOC)) return nullptr;
  const std::size_t total = sizeof(BlockHeader) + GUARD + ulSize + GUARD;
  auto *raw = static_cast<unsigned char *>(std::malloc(total));
  if (!raw) {
    std::fprintf(stderr, "brelom: RtAlloc(%u): out of memory\n", ulSize);
    std::abort();
  }
  auto *header = reinterpret_cast<BlockHeader *>(raw);
  header->size = ulSize;
  header->magic = LIVE_MAGIC;
  unsigned char *user = raw + sizeof(BlockHeader) + GUARD;
  std::memset(raw + sizeof(BlockHeader), GUARD_BYTE, GUARD);
  std::memset(user, FRESH_BYTE, ulSize);
  std::memset(user + ulSize, GUARD_BYTE, GUARD);
  Poison(raw, sizeof(BlockHeader) + GUARD);
  Poison(user + ulSize, GUARD);
  Accounts &a = State();
  ++a.allocs;
  a.live.insert(user);
  return user;
}

// Gives back a block of RtAlloc; null is ignored.  Aborts on a pointer the
// runtime does not hold out, or on a damaged guard.
extern "C" VRG_SERVICE void VRG_CALL RtFree(void *p) {
  if (!p) return;
  Accounts &a = State();
  auto it = a.live.find(p);
  if (it == a.live.end()) Damaged(p, "not a live block (freed twice, or never allocated)");
  auto *user = static_cast<unsigned char *>(p);
  unsigned char *raw = user - GUARD - sizeof(BlockHeader);
  auto *header = reinterpret_cast<BlockHeader *>(raw);
  Unpoison(raw, sizeof(BlockHeader) + GUARD);
  Unpoison(user + header->size, GUARD);
  if (header->magic != LIVE_MAGIC) Damaged(p, "block header overwritten");
  if (!GuardIntact(user - GUARD)) Damaged(p, "guard before the block overwritten");
  if (!GuardIntact(user + header->size)) Damaged(p, "guard after the block overwritten");
  a.live.erase(it);
  ++a.frees;
  header->magic = 0;
  std::memset(user, FREED_BYTE, header->size);
  std::free(raw);
}

// ulCount bytes at pDst set to the low byte of ucByte.
// A record buffer of up to 64 bytes (the usual case, once per record read)
// is filled without a call or a loop: two or four 16-byte stores, the last
// ones overlapping those before them (two words below 16 bytes); longer
// spans go to memset.
extern "C" VRG_SERVICE void VRG_CALL RtFill(void *pDst, std::uint32_t ucByte,
                                            std::uint32_t ulCount) {
  auto *d = static_cast<unsigned char *>(pDst);
  const auto c = static_cast<unsigned char>(ucByte);
  if (ulCount >= 16 && ulCount <= 64) {
    unsigned char block[16];
    std::memset(block, c, sizeof block);
    std::memcpy(d, block, 16);
    if (ulCount > 32) {
      std::memcpy(d + 16, block, 16);
      std::memcpy(d + ulCount - 32, block, 16);
    }
    std::memcpy(d + ulCount - 16, block, 16);
  } else if (ulCount >= 8 && ulCount < 16) {
    const std::uint64_t word = c * 0x0101010101010101ull;
    std::memcpy(d, &word, 8);
    std::memcpy(d + ulCount - 8, &word, 8);
  } else if (ulCount > 64) {
    std::memset(d, c, ulCount);
  } else {
    for (std::uint32_t i = 0; i < ulCount; ++i) d[i] = c;
  }
}

// ulCount bytes at pDst set to 0.
extern "C" VRG_SERVICE void VRG_CALL RtClear(void *pDst, std::uint32_t ulCount) {
  if (ulCount) std::memset(pDst, 0, ulCount);
}

namespace brelom {

AllocStats Allocations() {
  const Accounts &a = State();
  return AllocStats{a.allocs, a.frees, a.live.size()};
}

}  // namespace brelom
