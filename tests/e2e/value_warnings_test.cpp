// Values that were not what they seemed are told on standard error at the end of the run,
// one warning per kind; the include file, the report and the status stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(SPHERGEN_FIXTURES) / "values";

struct Case {
  const char* name;  // the fixture's base name; its include file is as today's converter wrote it
  std::string errors;
};

TEST(ValueWarnings, EachKindIsToldOnceWithTheFirstLineAndTheIncludeFileIsAsBefore) {
  const std::vector<Case> cases{
      {"PART",
       "sphergen: warning: 3 lines held values that were not plain numbers; the first, line 3, "
       "value 1 (x) \"69x1.6\", was read as 69\n"},
      {"NODIGIT",
       "sphergen: warning: 3 lines held values without a digit; the first, line 3, value 1 (x) "
       "\"abc\", was read as 0\n"},
      {"TOOWIDE",
       "sphergen: warning: 2 lines held values too wide for their fields of the include file; "
       "the first, line 3, value 1 (x) \"9e39\", was written as \"% 9000.000E+34\", which "
       "POV-Ray cannot read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* threads : {"1", "4"}) {
      TempDir dir;
      fs::copy_file(kFixtures / (std::string(c.name) + ".dat"),
                    dir.path / (std::string(c.name) + ".dat"));
      const RunResult run =
          runSphergen({.args = {c.name},
                       .dir = dir.path,
                       .environment = {std::string("SPHERGEN_THREADS=") + threads}});
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.output, "Processing file: " + std::string(c.name) + "\r\n");
      EXPECT_EQ(run.errors, c.errors);
      EXPECT_EQ(readFile(dir.path / (std::string(c.name) + ".inc")),
                readFile(kFixtures / (std::string(c.name) + ".inc")));
    }
  }
}

}  // namespace
}  // namespace sg::test
