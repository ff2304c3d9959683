// Runs sphergen inside the calling process, in a directory of the caller's choice, with
// standard output (file descriptor 1) captured, so that a test can arm the operating-system
// seam (services/files/os_faults.h) around a whole run. Used by the fault tests and by the
// conversion fuzzer.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/driver.h"

namespace sg::test {

struct InProcessRun {
  int status = -1;       // what runSphergen returned: the exit status
  std::string console;   // every byte written to standard output during the run
};

inline InProcessRun runInProcess(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::FILE* capture = std::tmpfile();
  if (capture == nullptr) throw std::runtime_error("tmpfile");
  std::fflush(stdout);
  const int savedOut = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(capture), STDOUT_FILENO);
  std::filesystem::current_path(dir);

  std::vector<const char*> argv{"sphergen"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  InProcessRun run;
  run.status = sg::runSphergen(static_cast<int>(argv.size()) - 1, argv.data());

  std::filesystem::current_path(home);
  ::dup2(savedOut, STDOUT_FILENO);
  ::close(savedOut);
  const int fd = ::fileno(capture);
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) run.console.append(buffer, static_cast<std::size_t>(got));
  std::fclose(capture);
  return run;
}

}  // namespace sg::test
