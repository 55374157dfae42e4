// driver_entry.cpp - the entry points of every fuzz target that drives the
// loaded driver.
//
// The driver is prepared before the first input (so libFuzzer knows its
// coverage counters from the start) and again, at no cost, on every input,
// so that an entry called without the initializer still runs prepared.
// Each input then goes to the target's FuzzDriverInput as a byte source.
#include <cstddef>
#include <cstdint>

#include "fuzz/byte_source.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz::Prepare();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *pData, std::size_t ulSize) {
  fuzz::Prepare();
  fuzz::ByteSource in(pData, ulSize);
  FuzzDriverInput(in);
  return 0;
}
