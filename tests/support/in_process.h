// Runs sphergen inside the calling process, in a directory of the caller's choice, with
// standard output and standard error (file descriptors 1 and 2) captured, so that a test can
// arm the operating-system seam (services/files/testing/os_faults.h) around a whole run. Used
// by the fault tests and by the conversion fuzzer.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/program/driver.h"

namespace sg::test {

struct InProcessRun {
  int status = -1;      // what runSphergen returned: the exit status
  std::string console;  // every byte written to standard output during the run
  std::string errors;   // every byte written to standard error during the run
};

// Points `descriptor` at a fresh temporary file until release(), which gives back what was
// written to it and restores the descriptor.
struct Capture {
  int descriptor;
  std::FILE* file;
  int saved = -1;

  explicit Capture(int captured) : descriptor(captured), file(std::tmpfile()) {
    if (file == nullptr) throw std::runtime_error("tmpfile");
    saved = ::dup(descriptor);
    ::dup2(::fileno(file), descriptor);
  }
  std::string release() {
    ::dup2(saved, descriptor);
    ::close(saved);
    const int fd = ::fileno(file);
    ::lseek(fd, 0, SEEK_SET);
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(got));
    std::fclose(file);
    return bytes;
  }
};

inline InProcessRun runInProcess(const std::filesystem::path& dir,
                                 const std::vector<std::string>& args) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::fflush(stdout);
  std::fflush(stderr);
  Capture out(STDOUT_FILENO);
  Capture err(STDERR_FILENO);
  std::filesystem::current_path(dir);

  std::vector<const char*> argv{"sphergen"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  InProcessRun run;
  run.status = sg::runSphergen(static_cast<int>(argv.size()) - 1, argv.data());

  std::filesystem::current_path(home);
  run.errors = err.release();
  run.console = out.release();
  return run;
}

}  // namespace sg::test
