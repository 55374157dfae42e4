// worker_pool_test.cpp - the worker processes: results in the order the
// jobs were handed out whatever order they finish in, large jobs and
// results both ways at once, and a worker that dies.

#include "cli/parallel/worker_pool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "cli/errors.h"
#include "cli/parallel/message.h"

namespace {

using vrgcli::parallel::WorkerPool;

// Each job says how long to wait (ms) and how many bytes to answer; the
// answer repeats the job's number.
void Work(std::string_view job, std::string &result) {
  vrgcli::parallel::MessageReader in(job);
  const std::uint64_t number = in.Number(), wait = in.Number(), size = in.Number();
  usleep(static_cast<useconds_t>(wait * 1000));
  if (number == 666) raise(SIGKILL);
  result.assign(size, static_cast<char>('a' + number % 26));
  vrgcli::parallel::MessageWriter(result).Number(number).Text(in.Text());
}

std::string Job(std::uint64_t number, std::uint64_t wait, std::uint64_t size,
                const std::string &padding = "") {
  std::string job;
  vrgcli::parallel::MessageWriter(job).Number(number).Number(wait).Number(size).Text(padding);
  return job;
}

TEST(WorkerPool, ResultsComeInTheOrderOfTheJobs) {
  WorkerPool pool(4, Work);
  std::uint64_t expected = 0, submitted = 0;
  std::string result;
  while (expected < 40) {
    // Later jobs often finish first; few in flight, as a command keeps them.
    while (submitted < 40 && pool.Outstanding() < 6) {
      pool.Submit(Job(submitted, (submitted * 7) % 5, submitted * 100));
      ++submitted;
    }
    ASSERT_TRUE(pool.Next(result));
    ASSERT_EQ(result.size(), expected * 100 + 16);
    vrgcli::parallel::MessageReader in(std::string_view(result).substr(expected * 100));
    EXPECT_EQ(in.Number(), expected);
    ++expected;
  }
  EXPECT_FALSE(pool.Next(result));
}

// Megabytes each way: neither side may wait on the other's full pipe.
TEST(WorkerPool, LargeJobsAndResultsPassBothWays) {
  WorkerPool pool(2, Work);
  const std::string padding(3 << 20, 'x');
  for (std::uint64_t i = 0; i < 6; ++i) pool.Submit(Job(i, 0, 5 << 20, padding));
  std::string result;
  for (std::uint64_t i = 0; i < 6; ++i) {
    ASSERT_TRUE(pool.Next(result));
    ASSERT_EQ(result.size(), (5u << 20) + 16 + padding.size());
    EXPECT_EQ(result[0], static_cast<char>('a' + i));
  }
}

TEST(WorkerPool, AWorkerThatDiesIsAnError) {
  WorkerPool pool(3, Work);
  pool.Submit(Job(1, 0, 10));
  pool.Submit(Job(666, 0, 10));
  pool.Submit(Job(3, 50, 10));
  std::string result;
  ASSERT_TRUE(pool.Next(result));
  try {
    pool.Next(result);
    FAIL() << "no error";
  } catch (const vrgcli::TableError &e) {
    EXPECT_STREQ(e.what(), "a worker process ended by signal 9");
  }
}

// Ended with work still in hand: the destructor reaps every worker.
TEST(WorkerPool, EndsWithJobsOutstanding) {
  {
    WorkerPool pool(2, Work);
    for (std::uint64_t i = 0; i < 4; ++i) pool.Submit(Job(i, 200, 1));
  }
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child left, none a zombie
}

TEST(Failure, CarriedAsThrown) {
  std::string message;
  vrgcli::parallel::MessageWriter out(message);
  vrgcli::parallel::Failure failure;
  vrgcli::parallel::CatchFailure([] { throw vrgcli::InputError("line 3: bad"); }, failure);
  vrgcli::parallel::PutFailure(out, failure);
  vrgcli::parallel::MessageReader in(message);
  EXPECT_THROW(vrgcli::parallel::Rethrow(vrgcli::parallel::TakeFailure(in)), vrgcli::InputError);
  vrgcli::parallel::CatchFailure([] {}, failure);
  EXPECT_EQ(failure.kind, vrgcli::parallel::Failure::NONE);
}

}  // namespace
