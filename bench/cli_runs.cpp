// cli_runs.cpp - running the command-line tool as a child process.
#include "cli_runs.h"

#if defined(VRG_CLI_PATH)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

// Starts a program as a child process with its three standard streams redirected, and reports its
// wall time, peak resident memory and an error text. RunCli puts the tool's path before the
// arguments and hands over to RunProcess, which spawns the child, polls it until it ends and turns
// a bad exit into a message. Without VRG_CLI_PATH the same functions are stubs, and the two that
// run something answer only an error text.
extern char **environ;

namespace bench {

std::string CliPath() {
  const char *env = std::getenv("VRG_CLI");
  // An empty VRG_CLI counts as unset.
  return env && *env ? env : VRG_CLI_PATH;
}

CliRun RunCli(const std::vector<std::string> &args, const std::string &in, const std::string &out) {
  std::vector<std::string> command{CliPath()};
  command.insert(command.end(), args.begin(), args.end());
  return RunProcess(command, in, out);
}

CliRun RunProcess(const std::vector<std::string> &command, const std::string &in,
                  const std::string &out) {
  CliRun run;
  const std::string &tool = command.front();
  std::vector<char *> argv;
  // The pointers borrow the strings of command, which must stay unchanged until the spawn returns.
  for (const std::string &a : command) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  const std::string err = out + ".err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp answers the error number itself instead of setting errno.
  if (spawned != 0) {
    run.error = tool + ": cannot run it: " + std::strerror(spawned);
    return run;
  }
  // The peak resident set is read from the child's own status while it
  // runs: the one the system reports at its exit would count the pages it
  // shared with this process before it started the tool.
  int status = 0;
  const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
  // With WNOHANG the answer is 0 while the child still runs.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::FILE *f = std::fopen(statusPath.c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f)) {
        unsigned long long kb = 0;
        // The high-water mark never falls, so the last reading stands; a child that ends before
        // the first reading leaves 0.
        if (std::sscanf(line, "VmHWM: %llu kB", &kb) == 1) run.peakBytes = kb * 1024;
      }
      std::fclose(f);
    }
    // This pause bounds the timing's grain: an exit may be noticed about 2 ms late.
    usleep(2000);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::ifstream text(err);
    std::string first;
    std::getline(text, first);
    const std::string name = command.size() > 1 ? tool + " " + command[1] : tool;
    // A death by signal is told as shells tell it: signal 9 gives 137.
    run.error = name + " ended with status " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
                ": " + first;
  }
  std::remove(err.c_str());
  return run;
}

void WriteFieldList(const std::string &path, std::uint64_t count) {
  std::ofstream out(path, std::ios::binary);
  for (std::uint64_t i = 1; i <= count; ++i) out << 'F' << i << ":N:3\n";
}

}  // namespace bench

#else

namespace bench {

std::string CliPath() {
  return std::string();
}

CliRun RunCli(const std::vector<std::string> &, const std::string &, const std::string &) {
  return CliRun{0, 0, "no command-line tool in this build"};
}

CliRun RunProcess(const std::vector<std::string> &, const std::string &, const std::string &) {
  return CliRun{0, 0, "no processes are run in this build"};
}

void WriteFieldList(const std::string &, std::uint64_t) {}

}  // namespace bench

#endif
