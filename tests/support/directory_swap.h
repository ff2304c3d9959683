// A program run again and again while a second process swaps a directory with a symbolic
// link to the directory that holds it (renameat2 with RENAME_EXCHANGE, in a loop): a file
// named through the swapped directory is then now a file of its own, now the data file.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "support/harness.h"

namespace sg::test {

struct SwapRaceResult {
  int runs = 0;
  std::map<int, int> statuses;  // how many runs ended with each exit status
};

// In `dir`, "SUB" is a directory and "SWAP" a symbolic link to "."; a helper process
// exchanges the two for as long as `program` with `args` runs again and again (at least
// `leastRuns` times, and for about `seconds`). `watched` is read after every run and must
// keep its bytes.
inline SwapRaceResult raceDirectorySwap(const std::filesystem::path& dir,
                                        const std::filesystem::path& program,
                                        const std::vector<std::string>& args,
                                        const std::filesystem::path& watched, int leastRuns,
                                        int seconds) {
  namespace fs = std::filesystem;
  const std::string before = readFile(watched);
  const fs::path sub = dir / "SUB", swap = dir / "SWAP";
  fs::create_directory(sub);
  fs::create_symlink(".", swap);
  const pid_t swapper = ::fork();
  if (swapper == 0) {
    for (;;) ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
  }
  SwapRaceResult result;
  if (swapper < 0) {
    ADD_FAILURE() << "cannot start the swapping process";
    return result;
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end || result.runs < leastRuns) {
    const pid_t run = ::fork();
    if (run == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      const int nothing = ::open("/dev/null", O_RDWR);
      ::dup2(nothing, STDIN_FILENO);
      ::dup2(nothing, STDOUT_FILENO);
      ::dup2(nothing, STDERR_FILENO);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(run, &status, 0);
    ++result.runs;
    ++result.statuses[WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)];
    if (readFile(watched) != before) {
      ADD_FAILURE() << watched << " changed in run " << result.runs;
      break;
    }
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  return result;
}

}  // namespace sg::test
