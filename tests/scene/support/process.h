// Finding the programs that the scene tests run besides the built ones. Running them, in a
// directory of their own, and reading files come from the converter's end-to-end harness.
#pragma once

#include <filesystem>
#include <string>

#include "e2e/support/harness.h"

namespace sg::test {

// The full path of `program` on PATH, or empty.
std::filesystem::path findOnPath(const std::string& program);

}  // namespace sg::test
