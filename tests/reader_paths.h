// reader_paths.h - every reader case down every path of the reader, in one
// process.
//
// A test program that includes this header loads the test build of the
// driver (the same sources built with VRG_TEST_READER_PATHS,
// engine/reader_paths.cpp) in place of the shipped library.  OnEveryPath
// runs a case once per path this build and processor can run: the states
// alone (no line scan), the portable line scan, and the SSE2 scan where the
// processor has it (the shipped reading); each run is named in the trace
// of any failure.  After it the shipped reading is in force again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/host.h"

namespace readerpaths {

enum Path : int { STATES = 0, WORDS = 1, SSE2 = 2 };

inline const char *NameOf(Path path) {
  switch (path) {
    case STATES:
      return "path: the states alone";
    case WORDS:
      return "path: the portable line scan";
    case SSE2:
      return "path: the SSE2 line scan";
  }
  return "path: ?";
}

// The test build is chosen before main, so before any test asks for the
// driver.
[[maybe_unused]] static const bool kUsesTestBuild = (host::Driver::UsePath(VRG_PATHS_DRIVER), true);

// The test build's entries (engine/reader_paths.cpp).
inline int Force(Path path) {
  using ForceEntry = int (*)(int);
  static const auto force =
      reinterpret_cast<ForceEntry>(host::Driver::Get().Symbol("VrgForceReaderPath"));
  return force != nullptr ? force(path) : 0;
}
inline std::uint32_t LinesTaken(Path path) {
  using LinesEntry = std::uint32_t (*)(int);
  static const auto lines =
      reinterpret_cast<LinesEntry>(host::Driver::Get().Symbol("VrgReaderPathLines"));
  return lines != nullptr ? lines(path) : 0;
}

// The paths that run here, the shipped one last (forcing it also restores
// it).  The states and the portable scan run everywhere.
inline std::vector<Path> Paths() {
  std::vector<Path> paths;
  for (Path path : {STATES, WORDS, SSE2})
    if (Force(path) != 0) paths.push_back(path);
  return paths;
}

// Runs body() once per path, that path in force; stops after the path
// whose run had a fatal failure.
template <typename Body>
void OnEveryPath(Body &&body) {
  const std::vector<Path> paths = Paths();
  ASSERT_GE(paths.size(), 2u) << "the driver loaded is not the test build";
  for (Path path : paths) {
    Force(path);
    SCOPED_TRACE(NameOf(path));
    body();
    if (::testing::Test::HasFatalFailure()) break;
  }
  Force(paths.back());
}

}  // namespace readerpaths
