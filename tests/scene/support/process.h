// Runs programs as a user does: in a directory of their own, with their output kept.
// Temporary directories and file reading come from the converter's end-to-end harness.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/harness.h"

namespace sg::test {

struct Outcome {
  int status = -1;     // the exit status, or 128 + signal number, or 127 if it did not start
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs argv[0] (found on PATH unless it holds a "/") with the working directory `dir`
// and standard input from /dev/null.
Outcome runIn(const std::filesystem::path& dir, const std::vector<std::string>& argv);

// The full path of `program` on PATH, or empty.
std::filesystem::path findOnPath(const std::string& program);

}  // namespace sg::test
