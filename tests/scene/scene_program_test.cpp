// sphergen-scene as users run it: after sphergen, and before POV-Ray renders the scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scene/support/process.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSphergen = SPHERGEN_BINARY;
const fs::path kScene = SPHERGEN_SCENE_BINARY;
const fs::path kMolecules = SPHERGEN_MOLECULES;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::array<int, 3>> pixels;  // 0 to 255 each
};

// A binary PPM as POV-Ray writes it with +FP: "P6", comment lines, width, height, maximum
// value, one blank, then the samples (two bytes each when the maximum exceeds 255).
Image readPpm(const fs::path& path) {
  const std::string bytes = readFile(path);
  std::size_t at = 0;
  const auto token = [&]() {
    for (;;) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
        continue;
      }
      break;
    }
    const std::size_t start = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return bytes.substr(start, at - start);
  };
  Image image;
  if (token() != "P6") return image;
  image.width = std::stoi(token());
  image.height = std::stoi(token());
  const int maximum = std::stoi(token());
  ++at;
  const std::size_t sampleBytes = maximum > 255 ? 2 : 1;
  const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (bytes.size() < at + count * 3 * sampleBytes) return Image{};
  for (std::size_t i = 0; i < count; ++i) {
    std::array<int, 3> pixel{};
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t p = at + (i * 3 + c) * sampleBytes;
      int value = static_cast<unsigned char>(bytes[p]);
      if (sampleBytes == 2) value = value * 256 + static_cast<unsigned char>(bytes[p + 1]);
      pixel[c] = value * 255 / maximum;
    }
    image.pixels.push_back(pixel);
  }
  return image;
}

struct Render {
  RunResult run;
  Image image;
};

// Renders NAME.pov in `dir` at 160 x 120 into a PPM image.
Render render(const fs::path& dir, const std::string& name) {
  const fs::path povray = findOnPath("povray");
  if (povray.empty()) {
    ADD_FAILURE() << "povray is not installed; install Debian's package povray "
                     "(CI installs it from .ci/packages/scene.txt)";
    return {};
  }
  Render result;
  result.run = runProgram(povray, {.args = {"+I" + name + ".pov", "+O" + name + ".ppm", "+FP",
                                            "+W160", "+H120", "-D", "-P", "+Q9"},
                                   .dir = dir});
  result.image = readPpm(dir / (name + ".ppm"));
  return result;
}

void expectCleanParse(const RunResult& run) {
  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
  for (const char* trouble : {"Parse Error", "Parse Warning", "Possible Parse Error"}) {
    EXPECT_EQ(run.output.find(trouble), std::string::npos) << trouble << "\n" << run.output;
    EXPECT_EQ(run.errors.find(trouble), std::string::npos) << trouble << "\n" << run.errors;
  }
}

void convertAndWriteScene(const fs::path& dir, const std::string& typed) {
  const RunResult converted = runProgram(kSphergen, {.args = {typed}, .dir = dir});
  ASSERT_EQ(converted.exitStatus, 0) << converted.output;
  const RunResult scene = runProgram(kScene, {.args = {typed}, .dir = dir});
  ASSERT_EQ(scene.exitStatus, 0) << scene.errors;
  EXPECT_EQ(scene.errors, "");
}

TEST(SceneRender, BundledMoleculeRendersInItsElementColours) {
  TempDir dir;
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "CAFFEINE.dat");
  convertAndWriteScene(dir.path, "caffeine");
  const Render result = render(dir.path, "CAFFEINE");
  expectCleanParse(result.run);
  ASSERT_EQ(result.image.pixels.size(), 160U * 120U) << "no image read";

  // The corner shows the background; the molecule covers a good part of the rest, in the
  // colours of its elements: N blue, O red, H white, C grey.
  const std::array<int, 3> background = result.image.pixels.front();
  std::size_t drawn = 0;
  bool blue = false, red = false, white = false, grey = false;
  for (const std::array<int, 3>& p : result.image.pixels) {
    if (p != background) ++drawn;
    const auto [r, g, b] = p;
    blue = blue || (b > r + 80 && b > g + 60);
    red = red || (r > g + 100 && r > b + 100);
    white = white || (r > 220 && g > 220 && b > 220);
    grey = grey || (r > 90 && r < 180 && std::abs(r - g) < 8 && std::abs(r - b) < 8);
  }
  EXPECT_GT(drawn, result.image.pixels.size() / 20);
  EXPECT_TRUE(blue && red && white && grey)
      << "blue " << blue << " red " << red << " white " << white << " grey " << grey;
}

TEST(SceneRender, IncludeFileWithoutAtomsGivesAnEmptyPicture) {
  TempDir dir;
  std::ofstream(dir.path / "NONE.dat", std::ios::binary) << "no atom here\r\n";
  convertAndWriteScene(dir.path, "none");
  const Render result = render(dir.path, "NONE");
  expectCleanParse(result.run);
  ASSERT_EQ(result.image.pixels.size(), 160U * 120U) << "no image read";
  const std::array<int, 3> background = result.image.pixels.front();
  EXPECT_TRUE(std::all_of(result.image.pixels.begin(), result.image.pixels.end(),
                          [&](const std::array<int, 3>& p) { return p == background; }));
}

// The #include names the include file as the converter found or created it.
TEST(SceneProgram, IncludesTheFileTheConverterWrote) {
  TempDir dir;
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "caffeine.dat");
  std::ofstream(dir.path / "caffeine.inc") << "old";  // overwritten by the converter
  convertAndWriteScene(dir.path, "Caffeine");
  EXPECT_NE(readFile(dir.path / "caffeine.inc"), "old");
  const std::string scene = readFile(dir.path / "CAFFEINE.pov");
  EXPECT_NE(scene.find("#version 1.0;\r\n#include \"caffeine.inc\"\r\n#version Saved_Version;"),
            std::string::npos)
      << scene;
}

TEST(SceneProgram, RefusesBadCommandLinesAndMissingFiles) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // part of standard error
  };
  const std::vector<Case> cases{
      {{"caffeine"},
       reportedNumber(ErrorCode::FileNotFound),
       "sphergen-scene: CAFFEINE.dat: File not found (error 53)\n"},
      {{"benzenediol"}, reportedNumber(ErrorCode::BadFileName), "Bad file name"},
      {{"--depth", "3", "caffeine"}, 2, "unknown option '--depth'"},
      {{"--width", "wide", "caffeine"}, 2, "--width takes a whole number from 1 to 32767, not 'wide'"},
      {{"--height"}, 2, "--height needs a value"},
      {{"caffeine.dat"}, 2, "without a suffix"},
      {{}, 2, "no NAME given"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const RunResult run = runProgram(kScene, {.args = c.args, .dir = dir.path});
    const std::string shown = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(run.exitStatus, c.status) << shown;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << shown << ": " << run.errors;
    EXPECT_EQ(run.output, "") << shown;
    EXPECT_TRUE(fs::is_empty(dir.path)) << shown << ": a file was written";
  }
}

TEST(SceneProgram, HelpGoesToStandardOutput) {
  TempDir dir;
  const RunResult run = runProgram(kScene, {.args = {"--help"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output.rfind("Usage: sphergen-scene [--width N] [--height N] NAME\n", 0), 0U) << run.output;
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace sg::test
