// pieces_support.h - running `vrg` with its work in pieces and holding
// what it gives against the one-process run: standard output, standard
// error and the exit status, byte for byte.
//
// The tool is run directly (fork and exec, no shell), in `folder`, with
// standard input from `input` (empty: /dev/null), VRG_CHUNK_BYTES set to
// cut the file near every few bytes and -j N appended.  Files the command
// writes (write's table, read -o) are compared too, when named.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pieces {

struct Outcome {
  std::string out, err, written;
  int status = -1;
};

inline std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs vrg ARGS... -j JOBS with VRG_CHUNK_BYTES=CHUNK (0: unset) in
// `folder`; `writes`, when given, is a file the run makes, read back and
// then removed.
inline Outcome Run(const std::string &folder, const std::vector<std::string> &args, unsigned jobs,
                   unsigned long chunk, const std::string &input = "",
                   const std::string &writes = "") {
  const std::string outPath = folder + "/.out", errPath = folder + "/.err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    if (chunk)
      setenv("VRG_CHUNK_BYTES", std::to_string(chunk).c_str(), 1);
    else
      unsetenv("VRG_CHUNK_BYTES");
    std::vector<std::string> all{VRG_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("-j");
    all.push_back(std::to_string(jobs));
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = Slurp(outPath);
  o.err = Slurp(errPath);
  if (!writes.empty()) {
    o.written = Slurp(folder + "/" + writes);
    std::remove((folder + "/" + writes).c_str());
  }
  return o;
}

// The worker counts and piece sizes every comparison runs over: pieces of
// a byte or two (a cut at every line end), a few bytes, and about a line.
inline const std::vector<unsigned> &JobCounts() {
  static const std::vector<unsigned> counts{2, 3, 7, 16};
  return counts;
}
inline const std::vector<unsigned long> &ChunkSizes() {
  static const std::vector<unsigned long> sizes{1, 2, 5, 13, 64, 4099};
  return sizes;
}

// Every worker count and piece size gives what -j 1 gives.
inline void ExpectSameAsOneProcess(const std::string &folder, const std::vector<std::string> &args,
                                   const std::string &input = "", const std::string &writes = "") {
  const Outcome one = Run(folder, args, 1, 0, input, writes);
  std::string shown;
  for (const std::string &a : args) shown += " " + a;
  for (unsigned jobs : JobCounts()) {
    for (unsigned long chunk : ChunkSizes()) {
      const Outcome many = Run(folder, args, jobs, chunk, input, writes);
      const std::string where =
          "vrg" + shown + " -j " + std::to_string(jobs) + ", pieces of " + std::to_string(chunk);
      EXPECT_EQ(many.status, one.status) << where;
      EXPECT_EQ(many.out, one.out) << where;
      EXPECT_EQ(many.err, one.err) << where;
      EXPECT_EQ(many.written, one.written) << where;
      if (many.out != one.out || many.err != one.err || many.written != one.written) return;
    }
  }
}

}  // namespace pieces
