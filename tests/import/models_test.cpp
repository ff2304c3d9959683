// Every model of a structure file as a data file of its own (sphergen-import --all-models),
// and the scene of one frame per model that sphergen-scene --all-models renders of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "import/all_models.h"
#include "support/harness.h"
#include "support/picture.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kImport = SPHERGEN_IMPORT_BINARY;
const fs::path kScene = SPHERGEN_SCENE_BINARY;
const fs::path kFixtures = SPHERGEN_IMPORT_FIXTURES;

RunResult run(const fs::path& program, std::vector<std::string> args, const fs::path& dir) {
  return runProgram(program, {.args = std::move(args), .dir = dir});
}

TEST(AllModels, NamesFitTheEightCharactersOfTheConverter) {
  EXPECT_EQ(modelName("FIVE", 0, 5), "FIVE1");
  EXPECT_EQ(modelName("1NMR", 19, 20), "1NMR20");
  EXPECT_EQ(modelName("1NMR", 0, 20), "1NMR01");
  EXPECT_EQ(modelName("ABCDEFGH", 0, 20), "ABCDEF01");
  EXPECT_EQ(modelName("sub/ABCDEFGH", 99, 100), "sub/ABCDE100");
}

// Each model's data file is the one that --model writes for it, byte for byte, whatever
// the format: PDB models, the molecules of an SDF, the frames of an XYZ file.
TEST(AllModels, EachModelIsTheDataFileThatModelWritesForIt) {
  for (const std::string format : {"pdb", "sdf", "xyz"}) {
    TempDir dir;
    const std::string file = "five." + format;
    if (format == "pdb") {
      fs::copy_file(kFixtures / "FIVE.pdb", dir.path / file);
    } else {
      const std::string make = "cd '" + dir.path.string() + "' && obabel '" +
                               (kFixtures / "FIVE.pdb").string() + "' -O " + file +
                               " >/dev/null 2>&1";
      ASSERT_EQ(std::system(make.c_str()), 0) << make;
    }
    const RunResult all = run(kImport, {"--all-models", file}, dir.path);
    ASSERT_EQ(all.exitStatus, 0) << all.errors;
    EXPECT_EQ(all.errors, "sphergen-import: " + file +
                              ": 5 models, 25 atoms kept, each model in a data file of "
                              "its own\n");
    std::string expected;
    for (int model = 1; model <= 5; ++model) {
      const std::string name = "FIVE" + std::to_string(model);
      expected += "Wrote " + name + ".dat: 5 atoms of " + file + ", model " +
                  std::to_string(model) + " (O 2, H 2, C 1)\n";
      TempDir alone;
      fs::copy_file(dir.path / file, alone.path / file);
      ASSERT_EQ(run(kImport, {"--model", std::to_string(model), file, name}, alone.path).exitStatus,
                0);
      EXPECT_EQ(readFile(dir.path / (name + ".dat")), readFile(alone.path / (name + ".dat")))
          << format << " model " << model;
    }
    EXPECT_EQ(all.output, expected) << format;
  }
}

TEST(AllModels, RefusesModelWithAllModels) {
  TempDir dir;
  const RunResult refused = run(kImport, {"--all-models", "--model=2", "x.pdb"}, dir.path);
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.errors,
            "sphergen-import: --all-models and --model do not go together: give one of them\n"
            "Try 'sphergen-import --help'.\n");
}

// A model of more than nine elements would come in parts, whose names other models' cut
// names could take: such a file is refused before anything is written.
TEST(AllModels, AModelOfTooManyElementsIsRefusedBeforeAnyFileIsWritten) {
  TempDir dir;
  fs::copy_file(kFixtures / "TWELVE.pdb", dir.path / "twelve.pdb");
  const RunResult refused = run(kImport, {"--all-models", "twelve.pdb"}, dir.path);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.errors,
            "sphergen-import: twelve.pdb: model 1 has 12 elements, more than the nine that "
            "--all-models takes in a model's data file; import it alone with --model 1\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1);
}

// Five models, five frames, one camera: the molecule moves 2 angstrom to the right and
// 0.5 up from model to model, and so it does in the pictures.
TEST(AllModels, FiveModelsGiveFiveFramesOfOneCamera) {
  TempDir dir;
  fs::copy_file(kFixtures / "FIVE.pdb", dir.path / "five.pdb");
  const RunResult made = run(
      kScene, {"--all-models", "--render", "--view=front", "--width=80", "--height=60", "five.pdb"},
      dir.path);
  ASSERT_EQ(made.exitStatus, 0) << made.errors;
  EXPECT_NE(made.output.find("Wrote five.pov, the scene for FIVE1.inc, FIVE2.inc, FIVE3.inc, "
                             "FIVE4.inc and FIVE5.inc (25 atoms)\n"
                             "Wrote five-0001.png to five-0005.png (5 frames, 80 x 60)\n"),
            std::string::npos)
      << made.output;
  const std::string pov = readFile(dir.path / "five.pov");
  EXPECT_EQ(pov.find("camera {"), pov.rfind("camera {")) << "one camera";
  EXPECT_NE(pov.find("#if (Sphergen_Frame = 5)\r\n"), std::string::npos);
  double lastColumn = -1;
  double lastRow = 1e9;
  for (int model = 1; model <= 5; ++model) {
    const fs::path png = dir.path / ("five-000" + std::to_string(model) + ".png");
    ASSERT_EQ(
        run("/usr/bin/ffmpeg", {"-loglevel", "error", "-i", png.string(), "frame.ppm"}, dir.path)
            .exitStatus,
        0);
    const Image image = readPpm(dir.path / "frame.ppm");
    fs::remove(dir.path / "frame.ppm");
    double count = 0, column = 0, row = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
      const auto& p = image.pixels[i];
      if (p[0] + p[1] + p[2] <= 12) continue;
      ++count;
      column += static_cast<double>(i % static_cast<std::size_t>(image.width));
      row += static_cast<double>(i / static_cast<std::size_t>(image.width));
    }
    ASSERT_GT(count, 50) << "model " << model;
    EXPECT_GT(column / count, lastColumn + 3) << "model " << model;
    EXPECT_LT(row / count, lastRow) << "model " << model;
    lastColumn = column / count;
    lastRow = row / count;
  }
}

}  // namespace
}  // namespace sg::test
