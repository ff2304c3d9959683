// The README's two ways of converting every data file under a directory tree in parallel,
// run as they are printed there, on a tree of the bundled molecules with names in mixed
// case, in subdirectories and in a directory whose name holds a ".".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kMolecules = SPHERGEN_MOLECULES;

// The indented block of the README that begins with the line `first`, without its indent.
std::string readmeBlock(const std::string& first) {
  const std::string readme = readFile(fs::path(SPHERGEN_SOURCE_DIR) / "README.md");
  const std::size_t start = readme.find("\n    " + first);
  EXPECT_NE(start, std::string::npos) << first;
  if (start == std::string::npos) return {};
  std::string block;
  std::istringstream lines(readme.substr(start + 1));
  std::string line;
  while (std::getline(lines, line) && line.starts_with("    ")) block += line.substr(4) + "\n";
  return block;
}

// Where each bundled molecule lies in the tree, and the include file converting it writes.
struct Placed {
  const char* molecule;
  fs::path data;
  fs::path include;
};

const std::vector<Placed> kTree{
    {"CAFFEINE.dat", "molecules/caffeine.dat", "molecules/CAFFEINE.inc"},
    {"PEPTIDE.dat", "molecules/small.v1/Peptide.dat", "molecules/small.v1/PEPTIDE.inc"},
    {"PROTEIN.dat", "molecules/Big/kinase/PROTEIN.DAT", "molecules/Big/kinase/PROTEIN.inc"},
    {"CAFFEINE.dat", "molecules/Big/Caf2.Dat", "molecules/Big/CAF2.inc"},
};

// The tree in `dir`, and beside it each molecule converted on its own, for the bytes that
// each include file must hold.
void plantTree(const fs::path& dir, const fs::path& reference) {
  for (const Placed& p : kTree) {
    fs::create_directories((dir / p.data).parent_path());
    fs::copy_file(kMolecules / p.molecule, dir / p.data);
    const fs::path alone = reference / p.include.parent_path();
    fs::create_directories(alone);
    fs::copy_file(kMolecules / p.molecule, alone / p.data.filename());
    const std::string base = p.data.stem().string();
    ASSERT_EQ(runSphergen({.args = {base}, .dir = alone}).exitStatus, 0) << base;
  }
}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The shell with the built sphergen first on PATH, as installed.
RunResult runShell(const std::string& script, const fs::path& dir) {
  const std::string path = "PATH=" + sphergenBinary().parent_path().string() + ":/usr/bin:/bin";
  return runProgram("/bin/sh", {.args = {"-c", script}, .dir = dir, .environment = {path}});
}

void expectConverted(const RunResult& run, const fs::path& dir, const fs::path& reference) {
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(sortedLines(run.output).size(), kTree.size()) << run.output;
  for (const Placed& p : kTree) {
    std::string base = p.data.stem().string();
    std::transform(base.begin(), base.end(), base.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_NE(run.output.find("Processing file: " + base + "\r\n"), std::string::npos) << base;
    ASSERT_TRUE(fs::exists(dir / p.include)) << p.include;
    EXPECT_EQ(readFile(dir / p.include), readFile(reference / p.include)) << p.include;
  }
}

// The manual page shows the same two recipes, in its own escapes.
TEST(ManyFiles, TheManualPageShowsTheREADMEsRecipes) {
  std::string page = readFile(fs::path(SPHERGEN_SOURCE_DIR) / "man" / "sphergen.1");
  for (const auto& [escape, character] : std::vector<std::pair<std::string, std::string>>{
           {"\\-", "-"}, {"\\(aq", "'"}, {"\\&", ""}}) {
    for (std::size_t at = page.find(escape); at != std::string::npos; at = page.find(escape, at)) {
      page.replace(at, escape.size(), character);
      at += character.size();
    }
  }
  for (const char* first : {"find molecules -iname '*.dat' -print0 |", ".RECIPEPREFIX = >"}) {
    const std::string recipe = readmeBlock(first);
    ASSERT_FALSE(recipe.empty());
    EXPECT_NE(page.find(recipe), std::string::npos) << recipe;
  }
}

TEST(ManyFiles, FindAndXargsConvertTheWholeTreeInParallel) {
  if (testingWindowsProgram()) GTEST_SKIP() << "Linux only: a POSIX shell recipe";
  TempDir dir;
  TempDir reference;
  plantTree(dir.path, reference.path);
  const std::string recipe = readmeBlock("find molecules -iname '*.dat' -print0 |");
  ASSERT_NE(recipe.find("xargs -0 -n 1 -P"), std::string::npos) << recipe;
  const RunResult run = runShell(recipe, dir.path);
  EXPECT_EQ(run.errors, "");
  expectConverted(run, dir.path, reference.path);
}

TEST(ManyFiles, MakeConvertsWhatIsMissingOrOlderInParallel) {
  if (testingWindowsProgram()) GTEST_SKIP() << "Linux only: a POSIX shell recipe";
  TempDir dir;
  TempDir reference;
  plantTree(dir.path, reference.path);
  writeFile(dir.path / "molecules" / "Makefile", readmeBlock(".RECIPEPREFIX = >"));
  const RunResult run = runShell("make -s -j4", dir.path / "molecules");
  EXPECT_EQ(run.errors, "");
  expectConverted(run, dir.path, reference.path);
  // Nothing is left to do, until a data file changes.
  const RunResult again = runShell("make -s -j4", dir.path / "molecules");
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(again.output, "");
  fs::last_write_time(
      dir.path / "molecules/caffeine.dat",
      fs::last_write_time(dir.path / "molecules/CAFFEINE.inc") + std::chrono::seconds(5));
  const RunResult changed = runShell("make -s -j4", dir.path / "molecules");
  EXPECT_EQ(changed.exitStatus, 0) << changed.errors;
  EXPECT_EQ(changed.output, "Processing file: CAFFEINE\r\n");
}

}  // namespace
}  // namespace sg::test
