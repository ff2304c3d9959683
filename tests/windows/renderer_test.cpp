// sphergen-scene's look for POV-Ray on Windows, and the start of the program it finds: where
// POV-Ray's installer puts pvengine64.exe, a povray on PATH, nothing, and the arguments as
// the started program reads them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "scene/host.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

// Sets the environment variable for the test's lifetime.
class Environment {
 public:
  Environment(std::wstring name, const std::wstring& value) : name_(std::move(name)) {
    const DWORD size = ::GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
    had_ = size > 0;
    if (had_) {
      old_.resize(size);
      old_.resize(::GetEnvironmentVariableW(name_.c_str(), old_.data(), size));
    }
    ::SetEnvironmentVariableW(name_.c_str(), value.c_str());
  }
  ~Environment() { ::SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }

 private:
  std::wstring name_;
  std::wstring old_;
  bool had_ = false;
};

class Renderer : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of each test's own: ctest runs them at once.
    root_ = fs::absolute(std::string("renderer-") +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "empty");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // The stand-in program, copied to `relative` below the test's folder.
  fs::path install(const fs::path& relative) const {
    const fs::path target = root_ / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(SPHERGEN_FAKE_RENDERER, target, fs::copy_options::overwrite_existing);
    return target;
  }
  // The Program Files folders and PATH of a machine that has only what the test gave it.
  std::optional<sg::Renderer> look(const fs::path& programFiles, const fs::path& path,
                                   std::string* missing) const {
    const Environment a(L"ProgramW6432", programFiles.wstring());
    const Environment b(L"ProgramFiles", programFiles.wstring());
    const Environment c(L"ProgramFiles(x86)", (root_ / "empty").wstring());
    const Environment d(L"PATH", path.wstring());
    return findRenderer(missing);
  }
  fs::path root_;
};

TEST_F(Renderer, TheInstalledProgramComesFirstNewestVersionFirst) {
  std::string missing;
  install("pf/POV-Ray/v3.7/bin/pvengine64.exe");
  install("bin/povray.exe");
  std::optional<sg::Renderer> found = look(root_ / "pf", root_ / "bin", &missing);
  ASSERT_TRUE(found);
  EXPECT_TRUE(fs::equivalent(found->program, root_ / "pf/POV-Ray/v3.7/bin/pvengine64.exe"));
  EXPECT_EQ(found->sceneArgs, (std::vector<std::string>{"/EXIT", "/RENDER", "{}", "+O{png}"}));

  install("pf/POV-Ray/v3.8/bin/pvengine64.exe");
  found = look(root_ / "pf", root_ / "bin", &missing);
  ASSERT_TRUE(found);
  EXPECT_TRUE(fs::equivalent(found->program, root_ / "pf/POV-Ray/v3.8/bin/pvengine64.exe"));
}

TEST_F(Renderer, ElsePovrayOnPathElseNothingAndWhereItLooked) {
  std::string missing;
  install("bin/povray.exe");
  std::optional<sg::Renderer> found = look(root_ / "empty", root_ / "bin", &missing);
  ASSERT_TRUE(found);
  EXPECT_TRUE(fs::equivalent(found->program, root_ / "bin/povray.exe"));
  EXPECT_EQ(found->sceneArgs, (std::vector<std::string>{"+I{}", "+O{png}"}));

  found = look(root_ / "empty", root_ / "empty", &missing);
  EXPECT_FALSE(found);
  EXPECT_NE(missing.find("pvengine64.exe"), std::string::npos) << missing;
  EXPECT_NE(missing.find("PATH"), std::string::npos) << missing;
}

// Arguments with blanks, quotes and backslashes reach the program as they were given, in
// the directory given.
TEST_F(Renderer, TheProgramGetsItsArgumentsWhole) {
  const fs::path program = install("bin/pvengine64.exe");
  const std::vector<std::string> args{
      "/EXIT", "/RENDER", "my scene.pov", "+Oa\"b.png", "C:\\dir with blank\\", "K\xc3\xa4se"};
  const ProgramRun run =
      runProgram(program.string(), args, (root_ / "empty").string(), "NUL", false);
  ASSERT_TRUE(run.started) << run.output;
  EXPECT_EQ(run.status, 0);
  std::ifstream in(root_ / "empty" / "renderer-args.txt", std::ios::binary);
  const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string expected;
  for (const std::string& arg : args) expected += arg + "\n";
  EXPECT_EQ(written, expected);

  const ProgramRun none =
      runProgram((root_ / "none.exe").string(), {}, root_.string(), "NUL", false);
  EXPECT_FALSE(none.started);
  EXPECT_FALSE(none.output.empty());
}

// sphergen-scene --render, as a user runs it: the scene, then POV-Ray's Windows program in
// the scene's directory with the scene and the picture's options.
TEST_F(Renderer, RenderingRunsTheInstalledProgram) {
  install("pf/POV-Ray/v3.7/bin/pvengine64.exe");
  const fs::path work = root_ / "work";
  fs::create_directories(work);
  fs::copy_file(fs::path(SPHERGEN_MOLECULES) / "CAFFEINE.dat", work / "CAFFEINE.dat");
  const ProgramRun converted =
      runProgram(SPHERGEN_BINARY, {"caffeine"}, work.string(), "NUL", false);
  ASSERT_EQ(converted.status, 0) << converted.output;
  const Environment a(L"ProgramW6432", (root_ / "pf").wstring());
  const ProgramRun run =
      runProgram(SPHERGEN_SCENE_BINARY, {"--render", "caffeine"}, work.string(), "NUL", false);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.result.find("Wrote CAFFEINE.png (640 x 480)"), std::string::npos) << run.output;
  std::ifstream in(work / "renderer-args.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "/EXIT\n/RENDER\nCAFFEINE.pov\n+OCAFFEINE.png\n+W640\n+H480\n+A\n-D\n+FN\n");
}

#if SPHERGEN_WITH_IMPORT
// sphergen-scene --render FILE.pdb: the importer beside it writes TWELVE.dat, the converter
// its include file, and POV-Ray's program renders the scene.
TEST_F(Renderer, RenderingAStructureFileImportsAndConvertsFirst) {
  install("pf/POV-Ray/v3.7/bin/pvengine64.exe");
  const fs::path work = root_ / "work";
  fs::create_directories(work);
  fs::copy_file(fs::path(SPHERGEN_IMPORT_FIXTURES) / "TWELVE.pdb", work / "TWELVE.pdb");
  const Environment a(L"ProgramW6432", (root_ / "pf").wstring());
  const ProgramRun run =
      runProgram(SPHERGEN_SCENE_BINARY, {"--render", "TWELVE.pdb"}, work.string(), "NUL", false);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.result.rfind("Wrote TWELVE.dat: 12 atoms of TWELVE.pdb, model 1 (", 0), 0u)
      << run.result;
  EXPECT_NE(run.result.find("Wrote TWELVE.png (640 x 480)"), std::string::npos) << run.output;
  for (const char* made : {"TWELVE.dat", "TWELVE.inc", "TWELVE.pov", "TWELVE.png"}) {
    EXPECT_TRUE(fs::exists(work / made)) << made;
  }
  std::ifstream in(work / "renderer-args.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "/EXIT\n/RENDER\nTWELVE.pov\n+OTWELVE.png\n+W640\n+H480\n+A\n-D\n+FN\n");
}
#endif

// A name beyond the ANSI code page reaches both programs whole, from their command lines.
TEST_F(Renderer, ANameBeyondAsciiReachesBothPrograms) {
  const fs::path work = root_ / "work";
  fs::create_directories(work);
  fs::copy_file(fs::path(SPHERGEN_MOLECULES) / "CAFFEINE.dat", work / fs::path(L"k\u00e4se.dat"));
  const std::string typed = "k\xc3\xa4se";
  const ProgramRun converted = runProgram(SPHERGEN_BINARY, {typed}, work.string(), "NUL", false);
  EXPECT_EQ(converted.status, 0) << converted.output;
  EXPECT_EQ(converted.result, "Processing file: K\xc3\xa4SE\r\n");
  const ProgramRun scene = runProgram(SPHERGEN_SCENE_BINARY, {typed}, work.string(), "NUL", false);
  EXPECT_EQ(scene.status, 0) << scene.output;
  EXPECT_TRUE(fs::exists(work / fs::path(L"K\u00e4SE.inc")));
  EXPECT_TRUE(fs::exists(work / fs::path(L"K\u00e4SE.pov")));
}

}  // namespace
}  // namespace sg::test
