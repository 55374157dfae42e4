// replay_main.cpp - runs a fuzz target over saved inputs, without libFuzzer.
//
// Usage: <target>_replay PATH...   where each PATH is an input file or a
// folder of them (its regular files, in name order).  Every input goes
// through the same LLVMFuzzerTestOneInput the fuzzer calls, so the seed
// corpus and every saved crash input are a regression suite of the
// ordinary build.  A broken check aborts the program; a PATH that holds
// no input is an error too, so a lost corpus cannot pass unnoticed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/harness.h"

namespace {

// The input files a PATH stands for.
std::vector<std::filesystem::path> InputsOf(const std::filesystem::path &path) {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(path)) {
    for (const auto &entry : std::filesystem::directory_iterator(path))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
  } else if (std::filesystem::is_regular_file(path)) {
    files.push_back(path);
  }
  return files;
}

}  // namespace

int main(int argc, char **argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s INPUT-OR-FOLDER...\n", argv[0]);
    return 2;
  }
  std::size_t ulRun = 0;
  for (int i = 1; i < argc; ++i) {
    const auto files = InputsOf(argv[i]);
    if (files.empty()) {
      std::fprintf(stderr, "%s: no input found\n", argv[i]);
      return 1;
    }
    for (const auto &file : files) {
      const std::string bytes = fuzz::ReadInput(file.string());
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
      ++ulRun;
    }
  }
  std::printf("replayed %zu inputs\n", ulRun);
  return 0;
}
