// worker_pool.cpp - forked workers, length-prefixed frames over pipes, and
// the results put back in the order the jobs were handed out.

#include "cli/parallel/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/errors.h"
#include "cli/exit_cleanup.h"
#include "cli/system/system_calls.h"

namespace vrgcli::parallel {
namespace {

constexpr std::size_t FRAME_HEAD = 8;  // the length of the frame's bytes, little-endian

// The head of a frame of `length` bytes.
std::string FrameHead(std::uint64_t length) {
  std::string head(FRAME_HEAD, '\0');
  for (std::size_t i = 0; i < FRAME_HEAD; ++i, length >>= 8)
    head[i] = static_cast<char>(length & 0xFF);
  return head;
}

std::uint64_t FrameLength(const char *head) {
  std::uint64_t n = 0;
  for (std::size_t i = FRAME_HEAD; i-- > 0;) n = n << 8 | static_cast<unsigned char>(head[i]);
  return n;
}

// Blocking whole reads and writes for the worker's side; false at the end
// of the pipe or on a failure.
bool ReadAll(int fd, char *into, std::size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, into, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const char *from, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, from, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string Reason() {
  return std::strerror(errno);
}

}  // namespace

WorkerPool::WorkerPool(unsigned workers, Work work) {
  try {
    Start(std::max(1u, workers), work);
  } catch (...) {
    EndAll();
    throw;
  }
}

WorkerPool::~WorkerPool() {
  EndAll();
}

void WorkerPool::Start(unsigned workers, const Work &work) {
  workers_.reserve(workers);
  for (unsigned w = 0; w < workers; ++w) {
    int jobs[2], results[2];
    if (pipe(jobs) != 0) Failed("cannot make a pipe for a worker process: " + Reason());
    if (pipe(results) != 0) {
      const std::string reason = Reason();
      close(jobs[0]);
      close(jobs[1]);
      Failed("cannot make a pipe for a worker process: " + reason);
    }
    // Nothing the parent holds in its stdio buffers may be written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
      const std::string reason = Reason();
      for (int fd : {jobs[0], jobs[1], results[0], results[1]}) close(fd);
      Failed("cannot start a worker process: " + reason);
    }
    if (pid == 0) {
      // The worker holds only its own two ends: a worker must see the end
      // of its job pipe when the parent closes it, whatever the others hold.
      for (const Worker &other : workers_) {
        close(other.jobs);
        close(other.results);
      }
      close(jobs[1]);
      close(results[0]);
      RunWorker(jobs[0], results[1], work);
    }
    close(jobs[0]);
    close(results[1]);
    Worker worker;
    worker.pid = pid;
    worker.jobs = jobs[1];
    worker.results = results[0];
    for (int fd : {worker.jobs, worker.results}) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
#if defined(F_SETPIPE_SZ)
      // Pieces are about a megabyte: a pipe that holds one moves it with
      // few wake-ups.  Where the system refuses, its own size serves.
      fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
    }
    workers_.push_back(std::move(worker));
  }
}

void WorkerPool::RunWorker(int jobs, int results, const Work &work) {
  LeaveCleanupToParent();
  // A fault a test planned for the parent's calls is the parent's: the
  // worker's calls are counted from nothing and never made to fail.
  sys::SetFaultPlan(sys::FaultPlan{});
  std::string job, result;
  char head[FRAME_HEAD];
  for (;;) {
    if (!ReadAll(jobs, head, FRAME_HEAD)) _exit(0);  // the parent is done
    job.resize(FrameLength(head));
    if (!ReadAll(jobs, job.data(), job.size())) _exit(1);
    result.clear();
    try {
      work(job, result);
    } catch (...) {
      _exit(1);
    }
    const std::string sized = FrameHead(result.size());
    if (!WriteAll(results, sized.data(), sized.size()) ||
        !WriteAll(results, result.data(), result.size()))
      _exit(1);
  }
}

void WorkerPool::Submit(std::string job) {
  Worker *least = nullptr;
  for (Worker &w : workers_)
    if (w.ended.empty() && (!least || w.held.size() < least->held.size())) least = &w;
  if (!least) Failed(workers_.front().ended);  // every worker has ended
  least->sending.push_back(FrameHead(job.size()));
  least->sending.push_back(std::move(job));  // moved, never copied
  least->held.push_back(nextJob_);
  order_.push_back(nextJob_++);
  Pump(false);
}

bool WorkerPool::Next(std::string &result) {
  if (order_.empty()) return false;
  for (;;) {
    for (auto it = done_.begin(); it != done_.end(); ++it) {
      if (it->first != order_.front()) continue;
      result = std::move(it->second);
      done_.erase(it);
      order_.pop_front();
      return true;
    }
    // The results before a lost job are still answered, as one process
    // would have given them before it failed.
    for (const Worker &w : workers_)
      if (!w.ended.empty() && !w.held.empty() && w.held.front() == order_.front()) Failed(w.ended);
    Pump(true);
  }
}

void WorkerPool::Pump(bool wait) {
  std::vector<pollfd> polled;
  std::vector<std::pair<Worker *, bool>> whose;  // the worker, and whether for its jobs
  for (Worker &w : workers_) {
    if (!w.ended.empty()) continue;
    if (!w.sending.empty()) {
      polled.push_back({w.jobs, POLLOUT, 0});
      whose.emplace_back(&w, true);
    }
    if (!w.held.empty()) {
      polled.push_back({w.results, POLLIN, 0});
      whose.emplace_back(&w, false);
    }
  }
  if (polled.empty()) return;
  int ready;
  do {
    ready = poll(polled.data(), polled.size(), wait ? -1 : 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) Failed("cannot wait for the worker processes: " + Reason());
  for (std::size_t i = 0; i < polled.size(); ++i) {
    if (polled[i].revents == 0) continue;
    Worker &w = *whose[i].first;
    if (whose[i].second) {
      while (!w.sending.empty()) {
        const std::string &front = w.sending.front();
        if (w.sent == front.size()) {
          w.sending.pop_front();
          w.sent = 0;
          continue;
        }
        const ssize_t n = write(w.jobs, front.data() + w.sent, front.size() - w.sent);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        if (n <= 0) Failed("cannot hand work to a worker process: " + Reason());
        w.sent += static_cast<std::size_t>(n);
      }
      continue;
    }
    // Straight into the result's own bytes: its head first, then its body
    // at its full length.
    for (;;) {
      const bool inHead = w.headRead < FRAME_HEAD;
      char *into = inHead ? w.head + w.headRead : w.body.data() + w.bodyRead;
      const std::size_t want = inHead ? FRAME_HEAD - w.headRead : w.body.size() - w.bodyRead;
      const ssize_t n = want == 0 ? 0 : read(w.results, into, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      if (n < 0) Failed("cannot read from a worker process: " + Reason());
      if (n == 0 && want > 0) {
        // The worker ended while it held work: say how.
        int status = 0;
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        w.pid = -1;
        w.ended = WIFSIGNALED(status)
                      ? "a worker process ended by signal " + std::to_string(WTERMSIG(status))
                      : "a worker process ended with status " +
                            std::to_string(WEXITSTATUS(status)) + " before its work was done";
        break;
      }
      if (inHead) {
        w.headRead += static_cast<std::size_t>(n);
        if (w.headRead == FRAME_HEAD) {
          w.body.resize(FrameLength(w.head));
          w.bodyRead = 0;
        }
      } else {
        w.bodyRead += static_cast<std::size_t>(n);
      }
      if (w.headRead == FRAME_HEAD && w.bodyRead == w.body.size()) {
        done_.emplace_back(w.held.front(), std::move(w.body));
        w.held.pop_front();
        w.body = std::string();
        w.headRead = w.bodyRead = 0;
        if (w.held.empty()) break;
      }
    }
  }
}

void WorkerPool::Failed(std::string what) {
  EndAll();
  throw TableError(std::move(what));
}

void WorkerPool::EndAll() {
  for (Worker &w : workers_) {
    if (w.jobs >= 0) close(w.jobs);
    if (w.results >= 0) close(w.results);
    w.jobs = w.results = -1;
  }
  for (Worker &w : workers_) {
    if (w.pid <= 0) continue;
    // A worker that is done has seen its pipe end and exits; one still at
    // work is of no more use.
    if (!w.held.empty()) kill(w.pid, SIGKILL);
    int status;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
  }
  workers_.clear();
  order_.clear();
  done_.clear();
}

}  // namespace vrgcli::parallel
