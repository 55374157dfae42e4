// worker_pool.h - worker processes that do one command's pieces of work,
// and the results handed back in the order the work was handed out.
//
// The driver runs one thread per process (its registration and its failure
// record are shared, unguarded, by the whole process), so a command that
// uses several cores does so with processes.  The pool forks them from the
// command's own process once the command has chosen its layout and before
// it opens a table: each worker then loads and registers its own driver
// and host double when it first opens a table, as a process of its own.
//
// A job is a string of bytes the command makes (message.h) and a result
// another; the command's `work` turns one into the other in a worker.
// Submit hands jobs out to the workers with the fewest in hand; Next
// answers the results in the order of Submit, so output joined from them
// is that of one process doing the jobs in turn.  Pipes carry both ways,
// written and read without blocking, so neither side waits on the other's
// full pipe.  The pipes are the tool's own, between its processes, and
// their calls are made directly, outside the table of calls on the user's
// files (cli/system): how many reads and writes they take depends on the
// moment, and every failure of theirs is an error all the same.  The
// caller bounds the jobs in flight (Outstanding) and so
// the memory held.
//
// A worker ends only with the pool: its exit runs nothing of the parent's
// (no destructor, no exit handler, no removal of the parent's temporary
// files, no flush of the parent's stdio buffers); a signal ends it by its
// default action.  A worker that ends while it holds jobs, or a pipe that
// fails, is an error of the command (TableError naming what happened).
// The destructor ends and reaps every worker on every path.
//
// POSIX only: on Windows the commands run in one process (Workers() is 1).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vrgcli::parallel {

// Does one job in a worker: `job` in, the result's bytes appended to the
// empty `result`.  What it throws ends the worker with status 1 (a
// command's failures are results: a worker reports them, see message.h).
using Work = std::function<void(std::string_view job, std::string &result)>;

class WorkerPool {
 public:
  // Starts `workers` (1 or more) processes that run `work`.  Throws
  // TableError when a process or a pipe cannot be made (the workers
  // started before are ended).
  WorkerPool(unsigned workers, Work work);
  ~WorkerPool();
  WorkerPool(const WorkerPool &) = delete;
  WorkerPool &operator=(const WorkerPool &) = delete;

  void Submit(std::string job);
  // The result of the oldest job not yet answered, waiting for it while
  // the pipes carry the rest; false when no job is outstanding.
  bool Next(std::string &result);
  std::size_t Outstanding() const { return order_.size(); }
  unsigned Workers() const { return static_cast<unsigned>(workers_.size()); }

 private:
  struct Worker {
    pid_t pid = -1;
    int jobs = -1;                    // the parent's end of the job pipe (written)
    int results = -1;                 // the parent's end of the result pipe (read)
    std::deque<std::string> sending;  // frame heads and jobs not yet written, in turn
    std::size_t sent = 0;             // of sending.front()
    char head[8];                     // of the result being read
    std::size_t headRead = 0;         // 8 once its length is known
    std::string body;                 // the result being read, at its full length
    std::size_t bodyRead = 0;
    std::deque<std::uint64_t> held;  // job numbers handed, oldest first
    std::string ended;               // how it ended while it held jobs; "" while it runs
  };
  [[noreturn]] static void RunWorker(int jobs, int results, const Work &work);
  void Start(unsigned workers, const Work &work);
  void Pump(bool wait);                        // moves bytes both ways; waits for some when `wait`
  [[noreturn]] void Failed(std::string what);  // by value: it may name a worker EndAll drops
  void EndAll();

  std::vector<Worker> workers_;
  std::deque<std::uint64_t> order_;                          // outstanding job numbers, in order
  std::vector<std::pair<std::uint64_t, std::string>> done_;  // answered, not taken
  std::uint64_t nextJob_ = 0;
};

}  // namespace vrgcli::parallel
