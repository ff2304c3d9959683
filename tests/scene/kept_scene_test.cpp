// A scene edited by hand is never lost: sphergen-scene replaces NAME.pov only while it is
// exactly what it wrote, tells so by the stamp in the scene's first line, and otherwise
// keeps it (or renders it as it is).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scene/scene_stamp.h"
#include "support/harness.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSphergen = SPHERGEN_BINARY;
const fs::path kScene = SPHERGEN_SCENE_BINARY;
const fs::path kMolecules = SPHERGEN_MOLECULES;

TEST(SceneStamp, EveryChangedByteBreaksIt) {
  std::vector<std::string> lines{"// The scene for T.inc, written by sphergen-scene.", "", "x"};
  stampLines(lines);
  ASSERT_EQ(lines[0].rfind("// The scene for T.inc, written by sphergen-scene (stamp ", 0), 0U);
  ASSERT_EQ(lines[0].size(), std::string("// The scene for T.inc, written by sphergen-scene "
                                         "(stamp 0123456789abcdef).")
                                 .size());
  const std::string bytes = fileBytes(lines);
  EXPECT_EQ(bytes.substr(bytes.size() - 9), ").\r\n\r\nx\r\n");
  EXPECT_TRUE(holdsItsStamp(bytes));
  // Any byte changed, the stamp's digits among them, a byte added or one taken away.
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_FALSE(holdsItsStamp(changed)) << "byte " << at;
    EXPECT_FALSE(holdsItsStamp(std::string(bytes).erase(at, 1))) << "byte " << at;
    EXPECT_FALSE(holdsItsStamp(std::string(bytes).insert(at, " "))) << "byte " << at;
  }
  for (const std::string& other : {std::string(), std::string("// (stamp )\r\n"),
                                   fileBytes({"// The scene for T.inc.", "", "x"})}) {
    EXPECT_FALSE(holdsItsStamp(other)) << other;
  }
}

// CAFFEINE.dat converted in `dir`, and its scene written.
std::string writeCaffeineScene(const fs::path& dir) {
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir / "CAFFEINE.dat");
  EXPECT_EQ(runProgram(kSphergen, {.args = {"caffeine"}, .dir = dir}).exitStatus, 0);
  const RunResult run = runProgram(kScene, {.args = {"caffeine"}, .dir = dir});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  return readFile(dir / "CAFFEINE.pov");
}

const std::string kKept =
    "sphergen-scene: CAFFEINE.pov is not the scene as sphergen-scene wrote it (it was edited "
    "since, or is another file), so it was left as it is; give --force to replace it, or "
    "--output FILE to write the scene to another file\n";

// What stands at CAFFEINE.pov decides: the scene as it was written (or as an earlier version
// wrote it, without a stamp) is replaced; anything else is kept, with status 8.
TEST(KeptScene, OnlyTheSceneAsItWasWrittenIsReplaced) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> edit;  // the written scene -> the file
    bool replaced;
  };
  const std::vector<Case> cases{
      {"as written", [](const std::string& s) { return s; }, true},
      {"written by an earlier version, without a stamp",
       [](const std::string& s) {
         const std::size_t at = s.find(" (stamp ");
         return s.substr(0, at) + s.substr(s.find(".\r\n"));
       },
       true},
      {"a line added", [](const std::string& s) { return s + "// my light\r\n"; }, false},
      {"a value changed",
       [](const std::string& s) {
         std::string edited = s;
         edited.replace(edited.find("color rgb 0.3"), 13, "color rgb 0.5");
         return edited;
       },
       false},
      {"the stamp line rewritten",
       [](const std::string& s) { return "// my caffeine" + s.substr(s.find("\r\n")); }, false},
      {"an earlier version's scene, edited",
       [](const std::string& s) {
         const std::size_t at = s.find(" (stamp ");
         return s.substr(0, at) + s.substr(s.find(".\r\n")) + "// my light\r\n";
       },
       false},
      {"another file", [](const std::string&) { return std::string("my notes\n"); }, false},
      {"an empty file", [](const std::string&) { return std::string(); }, false},
      {"a file larger than any scene",
       [](const std::string& s) { return s + std::string(2 << 20, ' '); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string written = writeCaffeineScene(dir.path);
    const std::string there = c.edit(written);
    writeFile(dir.path / "CAFFEINE.pov", there);
    const RunResult run = runProgram(kScene, {.args = {"caffeine"}, .dir = dir.path});
    if (c.replaced) {
      EXPECT_EQ(run.exitStatus, 0) << run.errors;
      EXPECT_EQ(run.output, "Wrote CAFFEINE.pov, the scene for CAFFEINE.inc (24 atoms)\n");
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(readFile(dir.path / "CAFFEINE.pov"), written);
    } else {
      EXPECT_EQ(run.exitStatus, 8);
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(run.errors, kKept);
      EXPECT_EQ(readFile(dir.path / "CAFFEINE.pov"), there);
      // --force writes a fresh one.
      const RunResult forced =
          runProgram(kScene, {.args = {"--force", "caffeine"}, .dir = dir.path});
      EXPECT_EQ(forced.exitStatus, 0) << forced.errors;
      EXPECT_EQ(forced.output, "Wrote CAFFEINE.pov, the scene for CAFFEINE.inc (24 atoms)\n");
      EXPECT_EQ(readFile(dir.path / "CAFFEINE.pov"), written);
    }
  }
}

// A scene that cannot be read may hold an edit as well.
TEST(KeptScene, AnUnreadableSceneIsKept) {
  SKIP_UNLESS_LINUX_PROGRAM("permissions");
  TempDir dir;
  writeCaffeineScene(dir.path);
  // Others may write the scene but not read it; the run is one of theirs.
  fs::permissions(dir.path / "CAFFEINE.pov", fs::perms::others_write);
  const RunResult run =
      runProgram(kScene, {.args = {"caffeine"}, .dir = dir.path, .dropPrivileges = true});
  EXPECT_EQ(run.exitStatus, 8);
  EXPECT_EQ(run.errors,
            "sphergen-scene: CAFFEINE.pov cannot be read to tell whether it was edited, so it "
            "was left as it is; give --force to replace it, or --output FILE to write the scene "
            "to another file\n");
}

// --output FILE is kept the same way; a fresh FILE leaves the edited NAME.pov alone.
TEST(KeptScene, OutputWritesAFreshSceneBesideTheEditedOne) {
  TempDir dir;
  const std::string written = writeCaffeineScene(dir.path);
  const std::string edited = written + "// my light\r\n";
  writeFile(dir.path / "CAFFEINE.pov", edited);
  const RunResult fresh =
      runProgram(kScene, {.args = {"--output", "fresh.pov", "caffeine"}, .dir = dir.path});
  EXPECT_EQ(fresh.exitStatus, 0) << fresh.errors;
  EXPECT_EQ(fresh.output, "Wrote fresh.pov, the scene for CAFFEINE.inc (24 atoms)\n");
  EXPECT_EQ(readFile(dir.path / "CAFFEINE.pov"), edited);
  // The scene names itself in its render command, and so differs from CAFFEINE.pov there
  // and in its stamp only.
  const std::string other = readFile(dir.path / "fresh.pov");
  EXPECT_NE(other.find("//   povray +Ifresh.pov +W640 +H480 +A -D\r\n"), std::string::npos);

  writeFile(dir.path / "fresh.pov", other + "// mine too\r\n");
  const RunResult kept =
      runProgram(kScene, {.args = {"--output", "fresh.pov", "caffeine"}, .dir = dir.path});
  EXPECT_EQ(kept.exitStatus, 8);
  EXPECT_EQ(kept.errors.rfind("sphergen-scene: fresh.pov is not the scene as sphergen-scene "
                              "wrote it",
                              0),
            0U)
      << kept.errors;
  EXPECT_EQ(readFile(dir.path / "fresh.pov"), other + "// mine too\r\n");
}

// With --render an edited scene is rendered as it is: POV-Ray reads the edit.
TEST(KeptScene, RenderRendersTheEditedSceneAsItIs) {
  TempDir dir;
  const std::string written = writeCaffeineScene(dir.path);
  const std::string renderNote =
      "sphergen-scene: CAFFEINE.pov is not the scene as sphergen-scene wrote it (it was edited "
      "since, or is another file), so it is rendered as it is; give --force to replace it\n";
  const std::vector<std::string> args{"--render", "--width=24", "--height=16", "caffeine"};

  writeFile(dir.path / "CAFFEINE.pov", written + "// my light\r\n");
  const RunResult run = runProgram(kScene, {.args = args, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.output, "Wrote CAFFEINE.png (24 x 16)\n");
  EXPECT_EQ(run.errors, renderNote);
  EXPECT_EQ(readFile(dir.path / "CAFFEINE.pov"), written + "// my light\r\n");
  EXPECT_EQ(readFile(dir.path / "CAFFEINE.png").substr(1, 3), "PNG");

  // An edit that stops POV-Ray shows that POV-Ray read the file as edited.
  writeFile(dir.path / "CAFFEINE.pov", written + "#error \"handedit\"\r\n");
  const RunResult stopped = runProgram(kScene, {.args = args, .dir = dir.path});
  EXPECT_EQ(stopped.exitStatus, 3);
  EXPECT_EQ(stopped.output, "");
  EXPECT_EQ(stopped.errors.rfind(renderNote, 0), 0U) << stopped.errors;
  EXPECT_NE(stopped.errors.find("handedit"), std::string::npos) << stopped.errors;
}

}  // namespace
}  // namespace sg::test
