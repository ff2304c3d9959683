// Structure files of any name: where FILE's name up to its first "." is no name that
// sphergen takes, sphergen-import makes a short one, free in the directory and the same
// again for the same file; sphergen-scene names the scene and the picture after FILE.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "import/short_name.h"
#include "support/harness.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kImport = programUnderTest("SPHERGEN_IMPORT_UNDER_TEST", SPHERGEN_IMPORT_BINARY);
const fs::path kSphergen = SPHERGEN_BINARY;
const fs::path kScene = SPHERGEN_SCENE_BINARY;
// Two models: a water and a C-O fragment in each.
const fs::path kModels = fs::path(SPHERGEN_IMPORT_FIXTURES) / "MODELS.pdb";

const std::string kE = "\xc3\xa9";  // e acute in UTF-8

TEST(ShortName, IsMadeOfTheLettersOfTheFilesName) {
  const std::vector<std::pair<std::string, std::string>> bases{
      {"AF-P69905-F1-model_v4.pdb", "AF-P69905-F1-MODEL_V4"},
      {"data/my protein.cif", "MY_PROTEIN"},
      {"x.y.cif.gz", "X"},
      {"prot" + kE + "ine+humaine.pdb", "PROTINEHUMAINE"},
      {"--lead.pdb", "LEAD"},
      {kE + kE + ".pdb", "MOL"},
      {".pdb", "MOL"},
  };
  for (const auto& [file, base] : bases) EXPECT_EQ(shortNameBase(file), base) << file;
  const std::vector<std::pair<int, std::string>> candidates{
      {0, "MY_PROTE"}, {1, "MY_PRO~1"}, {9, "MY_PRO~9"}, {10, "MY_PR~10"}, {9999, "MY_~9999"}};
  for (const auto& [n, candidate] : candidates) {
    EXPECT_EQ(shortNameCandidate("MY_PROTEIN", n), candidate) << n;
  }
  EXPECT_EQ(shortNameCandidate("AB", 0), "AB");
  EXPECT_EQ(shortNameCandidate("AB", 2), "AB~2");
}

TEST(ShortName, TakesTheFirstCandidateThatIsFreeOrTheSameFilesData) {
  const auto pick = [](const std::set<std::string>& taken, const std::string& same) {
    return shortDataName("my protein.cif", [&](const std::string& candidate) {
      if (candidate == same) return NameUse::Same;
      return taken.contains(candidate) ? NameUse::Taken : NameUse::Free;
    });
  };
  EXPECT_EQ(pick({}, ""), "MY_PROTE");
  EXPECT_EQ(pick({"MY_PROTE", "MY_PRO~1"}, ""), "MY_PRO~2");
  EXPECT_EQ(pick({"MY_PROTE"}, "MY_PRO~3"), "MY_PRO~1");
  EXPECT_EQ(pick({"MY_PROTE", "MY_PRO~1", "MY_PRO~2"}, "MY_PRO~3"), "MY_PRO~3");
  const std::optional<std::string> none =
      shortDataName("x y z.pdb", [](const std::string&) { return NameUse::Taken; });
  EXPECT_FALSE(none.has_value());
}

TEST(ShortName, TheHeaderKeepsNamesOfOtherLettersApart) {
  EXPECT_EQ(headerSource("data/4jsv.cif.gz"), "4jsv.cif.gz");
  EXPECT_EQ(headerSource("my protein.cif"), "my protein.cif");
  EXPECT_EQ(headerSource("d/" + kE + "t" + kE + " 100%.pdb"), "%C3%A9t%C3%A9 100%25.pdb");
  EXPECT_NE(headerSource("\xc3\xb4t" + kE + ".pdb"), headerSource(kE + "t" + kE + ".pdb"));
}

RunResult run(const fs::path& program, std::vector<std::string> args, const fs::path& dir) {
  return runProgram(program, {.args = std::move(args), .dir = dir});
}

// Makes `file` in `dir` from MODELS.pdb, by its suffix: a copy, or gemmi's mmCIF (gzipped
// for .gz), or Open Babel's SDF.
void makeStructure(const fs::path& dir, const std::string& file) {
  const std::string from = "'" + kModels.string() + "'";
  const std::string to = "'" + file + "'";
  std::string command = "cp " + from + " " + to;
  if (file.ends_with(".cif")) command = "gemmi convert " + from + " " + to;
  if (file.ends_with(".cif.gz")) {
    const std::string plain = "'" + file.substr(0, file.size() - 3) + "'";
    command = "gemmi convert " + from + " " + plain + " && gzip " + plain;
  }
  if (file.ends_with(".sdf")) command = "obabel " + from + " -O " + to;
  const std::string line = "cd '" + dir.string() + "' && { " + command + "; } >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

std::string wrote(const std::string& name, const std::string& file) {
  return "Wrote " + name + ".dat: 5 atoms of " + file + ", model 1 (O 2, H 2, C 1)\n";
}

std::string counts(const std::string& file) {
  return "sphergen-import: " + file +
         ": 10 atoms read, 5 kept, 5 left out (5 atoms of other "
         "models)\n";
}

std::string madeShort(const std::string& file, const std::string& name) {
  return "sphergen-import: " + file + ": the data file is " + name +
         ".dat, a short name that sphergen takes (give NAME for another)\n";
}

// Any name: the data file's name is FILE's up to its first "." where sphergen takes that,
// and a short one otherwise, said on one line; sphergen converts it.
TEST(AnyName, EveryStructureFileGetsADataFileThatSphergenTakes) {
  struct Case {
    std::string file;
    std::string name;
    bool shortName;
  };
  const std::vector<Case> cases{
      {"AF-P69905-F1-model_v4.pdb", "AF-P6990", true},
      {"my protein.cif", "MY_PROTE", true},
      {"templates.sdf", "TEMPLATE", true},
      {"prot" + kE + "ine humaine.pdb", "PROTINE_", true},
      {"a+b.pdb", "AB", true},
      {"x.y.cif.gz", "X", false},
      {kE + "t" + kE + ".pdb", kE + "T" + kE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    makeStructure(dir.path, c.file);
    const RunResult imported = run(kImport, {c.file}, dir.path);
    EXPECT_EQ(imported.exitStatus, 0);
    EXPECT_EQ(imported.output, wrote(c.name, c.file));
    EXPECT_EQ(imported.errors, (c.shortName ? madeShort(c.file, c.name) : "") + counts(c.file));
    const RunResult converted = run(kSphergen, {c.name}, dir.path);
    EXPECT_EQ(converted.exitStatus, 0);
    EXPECT_EQ(converted.output, "Processing file: " + c.name + "\r\n");
    EXPECT_TRUE(fs::exists(dir.path / (c.name + ".inc")));
  }
}

// A short name is taken by no other file: a data file imported from another file, one that
// sphergen-import did not write, or an include file of that name. The same file imported
// again gets the name it got before, also beside a file of the same letters.
TEST(AnyName, AShortNameIsFreeOrTheSameFilesAndStaysTheSame) {
  TempDir dir;
  const std::string first = "AF-P69905-F1-model_v4.pdb";
  const std::string second = "AF-P69905-F2-model_v4.pdb";
  const std::string third = "AF-P69905-F3-model_v4.pdb";
  const std::string fourth = "AF-P69905-F4-model_v4.pdb";
  for (const std::string& file : {first, second, third, fourth}) makeStructure(dir.path, file);
  const auto expectName = [&](const std::string& file, const std::string& name) {
    SCOPED_TRACE(file);
    const RunResult imported = run(kImport, {file}, dir.path);
    EXPECT_EQ(imported.exitStatus, 0);
    EXPECT_EQ(imported.output, wrote(name, file));
    EXPECT_EQ(imported.errors, madeShort(file, name) + counts(file));
  };
  expectName(first, "AF-P6990");
  expectName(second, "AF-P69~1");
  expectName(first, "AF-P6990");
  expectName(second, "AF-P69~1");
  const std::string firstData = readFile(dir.path / "AF-P6990.dat");

  // AF-P69~2.dat of the user's, and an include file AF-P69~3.inc: both are passed over.
  writeFile(dir.path / "af-p69~2.dat", "atomlocation(0,0,0,0.17,0,0,0,6,\r\n");
  writeFile(dir.path / "AF-P69~3.inc", "an include file\r\n");
  expectName(third, "AF-P69~4");
  expectName(fourth, "AF-P69~5");
  expectName(third, "AF-P69~4");
  EXPECT_EQ(readFile(dir.path / "af-p69~2.dat"), "atomlocation(0,0,0,0.17,0,0,0,6,\r\n");
  EXPECT_EQ(readFile(dir.path / "AF-P69~3.inc"), "an include file\r\n");
  EXPECT_EQ(readFile(dir.path / "AF-P6990.dat"), firstData);
  EXPECT_FALSE(fs::exists(dir.path / "AF-P69~2.inc"));
}

// Names of letters beyond ASCII that give the same short name stay apart.
TEST(AnyName, NamesOfOtherLettersStayApart) {
  TempDir dir;
  const std::string first = kE + "t" + kE + " long name.pdb";
  const std::string second = "\xc3\xb4t" + kE + " long name.pdb";
  makeStructure(dir.path, first);
  makeStructure(dir.path, second);
  for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
           {first, "T_LONG_N"}, {second, "T_LONG~1"}, {first, "T_LONG_N"}}) {
    const RunResult imported = run(kImport, {file}, dir.path);
    EXPECT_EQ(imported.exitStatus, 0) << file;
    EXPECT_EQ(imported.output, wrote(name, file));
  }
}

// A NAME given is checked as before: it is never made short.
TEST(AnyName, AGivenNameIsCheckedAsItIs) {
  TempDir dir;
  makeStructure(dir.path, "AF-P69905-F1-model_v4.pdb");
  const RunResult imported = run(kImport, {"AF-P69905-F1-model_v4.pdb", "helix_amber"}, dir.path);
  EXPECT_EQ(imported.exitStatus, 2);
  EXPECT_EQ(imported.output, "");
  EXPECT_EQ(imported.errors,
            "sphergen-import: cannot open HELIX_AMBER.dat for writing: \"HELIX_AMBER\" is longer "
            "than the eight characters a name may have before its \".\"\n"
            "Try 'sphergen-import --help'.\n");
}

// One command from a structure file of any name to its picture; the scene and the picture
// take FILE's name (where the data file's name is short), and a second run writes the
// same files again.
TEST(AnyName, TheSceneAndThePictureAreNamedAfterTheFile) {
  struct Case {
    std::string file;
    std::string name;
    std::string scene;
  };
  const std::vector<Case> cases{
      {"AF-P69905-F1-model_v4.pdb", "AF-P6990", "AF-P69905-F1-model_v4"},
      {"my protein.cif", "MY_PROTE", "my protein"},
      {"templates.sdf", "TEMPLATE", "templates"},
      {"prot" + kE + "ine humaine.pdb", "PROTINE_", "prot" + kE + "ine humaine"},
      {"x.y.cif.gz", "X", "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    makeStructure(dir.path, c.file);
    const std::vector<std::string> args{"--render", "--width=32", "--height=24", c.file};
    const bool shortName = c.name != c.scene;
    const std::string imported =
        (shortName ? madeShort(c.file, c.name) : std::string()) + counts(c.file);
    const RunResult first = run(kScene, args, dir.path);
    EXPECT_EQ(first.exitStatus, 0) << first.errors;
    EXPECT_EQ(first.output, wrote(c.name, c.file) + "Wrote " + c.name + ".inc from " + c.name +
                                ".dat\nWrote " + c.scene + ".pov, the scene for " + c.name +
                                ".inc (5 atoms)\nWrote " + c.scene + ".png (32 x 24)\n");
    EXPECT_EQ(first.errors, imported);
    const std::string scene = readFile(dir.path / (c.scene + ".pov"));
    EXPECT_NE(scene.find("\r\n#include \"" + c.name + ".inc\"\r\n"), std::string::npos);
    EXPECT_EQ(readFile(dir.path / (c.scene + ".png")).substr(1, 3), "PNG");

    // Again, without the render: the same data file, include file and scene.
    const RunResult again = run(kScene, {"--width=32", "--height=24", c.file}, dir.path);
    EXPECT_EQ(again.exitStatus, 0) << again.errors;
    EXPECT_EQ(again.output, wrote(c.name, c.file) + "Wrote " + c.name + ".inc from " + c.name +
                                ".dat\nWrote " + c.scene + ".pov, the scene for " + c.name +
                                ".inc (5 atoms)\n");
    EXPECT_EQ(again.errors, imported);
    EXPECT_EQ(readFile(dir.path / (c.scene + ".pov")), scene);
    std::size_t files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path)) {
      if (entry.is_regular_file()) ++files;
    }
    EXPECT_EQ(files, 5U) << "the structure file, NAME.dat, NAME.inc, the scene, the picture";
  }
}

}  // namespace
}  // namespace sg::test
