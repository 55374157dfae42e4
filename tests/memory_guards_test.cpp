// memory_guards_test.cpp - a driver buffer overrun is caught by the host
// double: at the faulty access, with its stack, in AddressSanitizer builds
// (the guards are poisoned); at RtFree in every other build.
#include <gtest/gtest.h>

#include <cstdint>

#include "frame/host_services.h"

#if defined(__SANITIZE_ADDRESS__)
#define VRG_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VRG_TEST_ASAN 1
#endif
#endif

namespace {

#if defined(VRG_TEST_ASAN)
constexpr const char *AFTER = "use-after-poison";
constexpr const char *BEFORE = "use-after-poison";
#else
constexpr const char *AFTER = "guard after the block overwritten";
constexpr const char *BEFORE = "guard before the block overwritten";
#endif

// One byte written at `offset` from the start of a block of `size` bytes.
void Overrun(std::uint32_t size, std::ptrdiff_t offset) {
  auto *p = static_cast<volatile unsigned char *>(RtAlloc(size));
  p[offset] = 0;
  RtFree(const_cast<unsigned char *>(p));
}

TEST(MemoryGuards, CatchAnOverrunPastEitherEnd) {
  for (std::uint32_t size : {0u, 1u, 5u, 8u, 13u, 4096u}) {
    SCOPED_TRACE(size);
    EXPECT_DEATH(Overrun(size, size), AFTER);
    EXPECT_DEATH(Overrun(size, size + 15), AFTER);
    EXPECT_DEATH(Overrun(size, -1), BEFORE);
  }
  Overrun(5, 4);  // the last byte of the block is the block's
}

}  // namespace
