// The manual page lists every numbered error with the message that sphergen reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/errors/run_error.h"
#include "support/harness.h"

namespace sg::test {
namespace {

TEST(Manual, ListsEveryErrorCodeWithItsMessage) {
  const std::string page =
      readFile(std::filesystem::path(SPHERGEN_SOURCE_DIR) / "man" / "sphergen.1");
  ASSERT_FALSE(page.empty());
  int listed = 0;
  for (int code = 1; code <= 255; ++code) {
    const std::string_view message = errorMessage(code);
    if (message == "Unprintable error") continue;
    const std::string entry = ".B " + std::to_string(code) + "\n" + std::string(message) + "\n";
    EXPECT_NE(page.find(entry), std::string::npos) << "missing entry:\n" << entry;
    ++listed;
  }
  EXPECT_GT(listed, 0);
}

}  // namespace
}  // namespace sg::test
