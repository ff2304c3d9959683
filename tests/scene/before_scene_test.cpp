// What sphergen-scene does before the scene: structure files told from base names, and the
// conversion of a missing or older include file before a render.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/before_scene.h"
#include "support/harness.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSphergen = SPHERGEN_BINARY;
const fs::path kScene = SPHERGEN_SCENE_BINARY;
const fs::path kMolecules = SPHERGEN_MOLECULES;

TEST(StructureNames, AreThoseWithASuffixOfAnotherProgram) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"4JSV.pdb", true},        {"data/4jsv.cif.gz", true}, {"caffeine.xyz", true},
      {"caffeine", false},       {"mol/caffeine", false},    {"caffeine.dat", false},
      {"CAFFEINE.INC", false},   {"x.pov", false},           {"x.png", false},
      {"./caffeine", false},     {".hidden", false},         {"trailing.", false},
      {"../mol/3al1.pdb", true},
  };
  for (const auto& [name, structure] : cases)
    EXPECT_EQ(namesStructureFile(name), structure) << name;
}

// The name that sphergen-import wrote, from its standard output, and the structure file's
// name for the scene.
TEST(StructureNames, TheImportedNameAndTheScenesName) {
  const std::vector<std::pair<std::string, std::string>> outputs{
      {"Wrote 4JSV.dat: 491 atoms of 4jsv.pdb, model 1 (C 144)\n", "4JSV"},
      {"Wrote AF-P69~1.dat: 5 atoms of AF-P69905-F2-model_v4.pdb, model 1 (O 2)\n", "AF-P69~1"},
      {"Wrote a b.dat: 5 atoms of a b.pdb, model 1 (O 2)\n", "a b"},
      {"note\nWrote X.dat: 1 atom of x.y.dat.pdb, model 1 (C 1)\n", "X"},
      {"Wrote X.inc from X.dat\n", ""},
      {"", ""},
  };
  for (const auto& [output, name] : outputs) EXPECT_EQ(importedName(output), name) << output;
  const std::vector<std::pair<std::string, std::string>> stems{
      {"data/AF-P69905-F1-model_v4.pdb", "AF-P69905-F1-model_v4"},
      {"my protein.cif", "my protein"},
      {"x.y.cif.gz", "x.y"},
      {"X.PDB.GZ", "X"},
      {"templates.sdf", "templates"},
  };
  for (const auto& [file, stem] : stems) EXPECT_EQ(structureStem(file), stem) << file;
}

// --render makes the include file first when it is missing or older than the data file,
// and leaves a fresh one alone.
TEST(ConvertFirst, RenderConvertsAMissingOrOlderIncludeFile) {
  TempDir dir;
  fs::create_directory(dir.path / "mol");
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "mol" / "CAFFEINE.dat");
  const std::vector<std::string> args{"--render", "--width=32", "--height=24", "mol/caffeine"};
  const RunResult missing = runProgram(kScene, {.args = args, .dir = dir.path});
  EXPECT_EQ(missing.exitStatus, 0) << missing.errors;
  EXPECT_EQ(missing.errors, "");
  EXPECT_EQ(missing.output,
            "Wrote mol/CAFFEINE.inc from mol/CAFFEINE.dat\n"
            "Wrote mol/CAFFEINE.pov, the scene for mol/CAFFEINE.inc (24 atoms)\n"
            "Wrote mol/CAFFEINE.png (32 x 24)\n");
  // The include file is the converter's own.
  TempDir reference;
  fs::create_directory(reference.path / "mol");
  fs::copy_file(kMolecules / "CAFFEINE.dat", reference.path / "mol" / "CAFFEINE.dat");
  ASSERT_EQ(runProgram(kSphergen, {.args = {"mol/caffeine"}, .dir = reference.path}).exitStatus, 0);
  EXPECT_EQ(readFile(dir.path / "mol" / "CAFFEINE.inc"),
            readFile(reference.path / "mol" / "CAFFEINE.inc"));

  const RunResult fresh = runProgram(kScene, {.args = args, .dir = dir.path});
  EXPECT_EQ(fresh.exitStatus, 0);
  EXPECT_EQ(fresh.output.find("Wrote mol/CAFFEINE.inc"), std::string::npos) << fresh.output;

  fs::last_write_time(
      dir.path / "mol" / "CAFFEINE.inc",
      fs::last_write_time(dir.path / "mol" / "CAFFEINE.dat") - std::chrono::seconds(60));
  const RunResult old = runProgram(kScene, {.args = args, .dir = dir.path});
  EXPECT_EQ(old.exitStatus, 0);
  EXPECT_EQ(old.output.rfind("Wrote mol/CAFFEINE.inc from mol/CAFFEINE.dat\n", 0), 0u)
      << old.output;
}

// A data file that the converter stops on ends the render with the converter's status and
// its report; POV-Ray never runs on a missing include file.
TEST(ConvertFirst, AFailedConversionEndsTheRun) {
  TempDir dir;
  // A radius beyond the largest single: the converter stops with error 6, Overflow.
  writeFile(dir.path / "BAD.dat", withCrLf("atomlocation(1,2,3,4e38,0,0,0,1e39,\n"));
  const RunResult run = runProgram(kScene, {.args = {"--render", "bad"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 6);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("Overflow in module SPHERGEN"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("sphergen-scene: sphergen could not convert BAD.dat (its exit "
                            "status 6)\n"),
            std::string::npos)
      << run.errors;
  EXPECT_FALSE(fs::exists(dir.path / "BAD.png"));
}

}  // namespace
}  // namespace sg::test
