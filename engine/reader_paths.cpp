// reader_paths.cpp - the switch over the reader's paths, for the test build
// of the driver only.
//
// Compiled with VRG_TEST_READER_PATHS (the tests' own build of the driver
// sources), this file exports two entries beside the driver's 22, so that
// a test reads every case down every path in one process: the states alone,
// the portable line scan, and the SSE2 one where the processor has it (see
// the choice in line_scan.h).  The shipped library is built without the
// definition: this file is then empty and the library exports nothing more.
#if defined(VRG_TEST_READER_PATHS)
#include <cstdint>

#include "engine/line_scan.h"

#if defined(_WIN32)
#define VRG_TEST_EXPORT __declspec(dllexport)
#else
#define VRG_TEST_EXPORT __attribute__((visibility("default")))
#endif

// Puts path iPath in force for every line read from now on (0: the states
// alone, 1: the portable scan, 2: the SSE2 scan, the shipped reading) and
// answers 1; answers 0, changing nothing, for a path this build or this
// processor cannot run.
extern "C" VRG_TEST_EXPORT int VrgForceReaderPath(int iPath) {
  if (iPath < 0 || iPath > 2) return 0;
  const auto path = static_cast<vrg::LinePath>(iPath);
#if defined(VRG_BUILD_HAS_SSE2_SCAN)
  if (path == vrg::LinePath::SSE2 && !vrg::ProcessorHasSse2()) return 0;
#else
  if (path == vrg::LinePath::SSE2) return 0;
#endif
  vrg::forcedLinePath = path;
  return 1;
}

// The number of lines scan iPath (1: portable, 2: SSE2) has taken so far;
// 0 for any other path.
extern "C" VRG_TEST_EXPORT std::uint32_t VrgReaderPathLines(int iPath) {
  return iPath == 1 || iPath == 2 ? vrg::aulLinesByPath[iPath] : 0;
}

#endif
