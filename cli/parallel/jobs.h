// jobs.h - how many processes a command's work is spread over, and in
// pieces of what size.
//
//   -j N / --jobs N  N worker processes (N >= 1); without it, as many as the
//                    cores this process may run on.  1 is the one-process
//                    path: no worker is started.  On Windows every command
//                    runs in one process whatever N says.
//   VRG_CHUNK_BYTES  the size a piece of a file is cut near (default
//                    1 MiB), for tests that cut at every awkward place; a
//                    file of one piece is worked in one process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace CLI {
class App;
}

namespace vrgcli::parallel {

// Adds -j/--jobs to `command`, bound to `jobs` (empty: the default).
void AddJobs(CLI::App &command, std::optional<unsigned> &jobs);

// The workers a command with `jobs` uses: 1 on Windows; else `jobs`, or
// the cores the process may run on.
unsigned Workers(const std::optional<unsigned> &jobs);

// The size pieces are cut near: VRG_CHUNK_BYTES when set to a number of 1
// or more, else 1 MiB.
std::uint64_t ChunkBytes();

// The jobs kept in flight for `workers` workers: enough that none waits,
// few enough that the results held stay a few pieces per worker.
inline std::size_t InFlight(unsigned workers) {
  return 2 * static_cast<std::size_t>(workers) + 2;
}

}  // namespace vrgcli::parallel
