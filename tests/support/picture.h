// The pixels of a rendered scene: POV-Ray renders it to a binary PPM (+FP), which is read
// here into plain numbers.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace sg::test {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::array<int, 3>> pixels;  // 0 to 255 each, row by row from the top
};

// A binary PPM as POV-Ray writes it with +FP: "P6", comment lines, width, height, maximum
// value, one blank, then the samples (two bytes each when the maximum exceeds 255). An
// empty image for a file that is none.
Image readPpm(const std::filesystem::path& path);

struct Render {
  RunResult run;
  Image image;
};

// Renders NAME.pov in `dir` at width x height into NAME.ppm there, with POV-Ray from PATH;
// a failure of the test when POV-Ray is not installed.
Render render(const std::filesystem::path& dir, const std::string& name, int width = 160,
              int height = 120);

}  // namespace sg::test
