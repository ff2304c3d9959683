// A structure of more than nine elements in parts: the elements go nine to a data file in
// the order of their first atoms, each file is converted to its own include file, and the
// scene declares the textures again before each, so that the picture shows every element
// in a colour of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "import/parts.h"
#include "services/text/text.h"
#include "support/harness.h"
#include "support/picture.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kImport = programUnderTest("SPHERGEN_IMPORT_UNDER_TEST", SPHERGEN_IMPORT_BINARY);
const fs::path kScene = SPHERGEN_SCENE_BINARY;
// Nineteen elements on a grid of 7 x 3 in the plane z = 0, 7 angstrom apart, in this order
// (O and C come once more later): H C N O S P Cl / Br I Fe Na Zn O Cu / Mg K Si Au Li B C.
const fs::path kGrid = fs::path(SPHERGEN_IMPORT_FIXTURES) / "GRID.pdb";

TEST(Parts, ElementsGoNineToAFile) {
  const std::vector<std::tuple<std::size_t, std::size_t>> parts{{0, 0},  {8, 0},  {9, 1},
                                                                {17, 1}, {18, 2}, {117, 13}};
  for (const auto& [order, part] : parts) EXPECT_EQ(partOfElement(order), part) << order;
  const std::vector<std::tuple<std::size_t, std::size_t>> counts{
      {0, 1}, {1, 1}, {9, 1}, {10, 2}, {18, 2}, {19, 3}, {118, 14}};
  for (const auto& [elements, count] : counts) EXPECT_EQ(partCount(elements), count) << elements;
}

TEST(Parts, NamesKeepToEightCharacters) {
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases{
      {"TWELVE", 0, "TWELVE"},
      {"TWELVE", 1, "TWELVE2"},
      {"A", 13, "A14"},
      {"CAFFEINE", 1, "CAFFEIN2"},
      {"ABCDEFGH", 8, "ABCDEFG9"},
      {"ABCDEFGH", 9, "ABCDEF10"},
      {"SUB/DIR/X", 2, "SUB/DIR/X3"},
      {"SUB/ABCDEFGH", 1, "SUB/ABCDEFG2"},
      {"C:ABCDEFGH", 1, "C:ABCDEFG2"},
      {"SUB\\ABCDEFGH", 1, "SUB\\ABCDEFG2"},
      // NAME's own name, and part 1's, are taken: such a part gets "_" before its number.
      {"ABCDEFG2", 1, "ABCDEF_2"},
      {"abcdefg2", 1, "abcdef_2"},
      {"ABCDEFG2", 2, "ABCDEFG3"},
      {"SUB/ABCDEF14", 13, "SUB/ABCDE_14"},
      {"ABCDEF1", 1, "ABCDEF12"},
      {"ABCDEF1", 11, "ABCDE_12"},
      {"ABCDEF1", 12, "ABCDE_13"},
      {"ABCDEF1", 10, "ABCDEF11"},
      // A free name that is taken as well gives way to a shorter one.
      {"ABCDEF_2", 1, "ABCDE_2"},
      {"ABCDEF_3", 2, "ABCDE_3"},
      {"ABCDEF_3", 1, "ABCDEF_2"},
  };
  for (const auto& [base, part, name] : cases) {
    EXPECT_EQ(partName(base, part), name) << base << " part " << part;
  }
}

// For any NAME, the fourteen names of the parts of all 118 elements are all different,
// also with a to z taken as A to Z, each fits in eight characters, and a part's name is the
// plain one (NAME cut short and the number) unless NAME or an earlier part had that one.
TEST(Parts, NoPartHasTheNameOfAnotherPartOrOfNAME) {
  const std::vector<std::string> bases{
      "A",       "TWELVE",   "ABCDEFGH", "ABCDEFG2", "ABCDEFG9", "ABCDEF10", "ABCDEF14",
      "ABCDEF1", "abcdef1x", "ABCDEF_2", "ABCDE_12", "ABCDE_2",  "_______2", "2",
      "12",      "1",        "________", "AB1_1_12", "ABCDEFG1", "ABCDEF12", "ABCDE1_2"};
  for (const std::string& base : bases) {
    std::vector<std::string> names;
    for (std::size_t part = 0; part < partCount(118); ++part) {
      const std::string name = partName(base, part);
      EXPECT_LE(name.size(), 8U) << base << " part " << part;
      const std::string number = std::to_string(part + 1);
      const std::string plain = base.substr(0, std::min(base.size(), 8 - number.size())) + number;
      std::vector<std::string> plainNames{upperCase(base)};
      for (std::size_t earlier = 1; earlier < part; ++earlier) {
        const std::string n = std::to_string(earlier + 1);
        plainNames.push_back(upperCase(base.substr(0, std::min(base.size(), 8 - n.size())) + n));
      }
      const bool collided =
          std::find(plainNames.begin(), plainNames.end(), upperCase(plain)) != plainNames.end();
      if (part > 0 && !collided) {
        EXPECT_EQ(name, plain) << base << " part " << part;
      }
      EXPECT_EQ(std::count(names.begin(), names.end(), upperCase(name)), 0)
          << base << " part " << part << ": " << name;
      names.push_back(upperCase(name));
    }
  }
}

// The lines of a data file, split at CR LF.
std::vector<std::string> linesOf(const fs::path& path) {
  const std::string bytes = readFile(path);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end == std::string::npos ? bytes.size() : end + 2;
  }
  return lines;
}

// The type values (the eighth values, atomic numbers) of a data file's atom lines.
std::vector<int> typesOf(const fs::path& path) {
  std::vector<int> types;
  for (const std::string& line : linesOf(path)) {
    if (!line.starts_with("atomlocation(")) continue;
    std::size_t at = 0;
    for (int comma = 0; comma < 7; ++comma) at = line.find(',', at) + 1;
    types.push_back(std::atoi(line.c_str() + at));
  }
  return types;
}

bool hasLine(const fs::path& path, const std::string& wanted) {
  const std::vector<std::string> lines = linesOf(path);
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The first `atoms` atom records of the grid as a PDB file of their own.
std::string firstAtoms(std::size_t atoms) {
  std::string text;
  std::size_t taken = 0;
  std::size_t at = 0;
  const std::string grid = readFile(kGrid);
  while (at < grid.size() && taken < atoms) {
    const std::size_t end = grid.find('\n', at) + 1;
    const std::string line = grid.substr(at, end - at);
    if (line.starts_with("HETATM")) {
      text += line;
      ++taken;
    }
    at = end;
  }
  return text + "END\n";
}

// Nine elements stay one file, as before; the tenth element starts a second part, the
// nineteenth a third. Every atom goes to its element's part, in the file's order.
TEST(Parts, TheImportWritesEachElementsAtomsToItsPart) {
  const std::vector<std::tuple<std::size_t, std::vector<std::vector<int>>, std::string>> cases{
      {9, {{1, 6, 7, 8, 16, 15, 17, 35, 53}}, ""},
      {10, {{1, 6, 7, 8, 16, 15, 17, 35, 53}, {26}}, "; Fe in GRID2.dat"},
      {21,
       {{1, 6, 7, 8, 16, 15, 17, 35, 53, 8, 6}, {26, 11, 30, 29, 12, 19, 14, 79, 3}, {5}},
       "; Fe, Na, Zn, Cu, Mg, K, Si, Au, Li in GRID2.dat; B in GRID3.dat"},
  };
  for (const auto& [atoms, parts, said] : cases) {
    SCOPED_TRACE(std::to_string(atoms) + " atoms");
    TempDir dir;
    writeFile(dir.path / "grid.pdb", firstAtoms(atoms));
    const RunResult run = runProgram(kImport, {.args = {"grid.pdb"}, .dir = dir.path});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_TRUE(run.output.ends_with(")" + said + "\n")) << run.output;
    std::string moreParts = "more parts:";
    for (std::size_t part = 0; part < parts.size(); ++part) {
      const std::string name = part == 0 ? "GRID" : "GRID" + std::to_string(part + 1);
      const fs::path file = dir.path / (name + ".dat");
      EXPECT_EQ(typesOf(file), parts[part]) << name;
      if (part > 0) {
        moreParts += " " + name;
        EXPECT_TRUE(hasLine(file, "part " + std::to_string(part + 1) + " of " +
                                      std::to_string(parts.size()) + " of GRID"))
            << name;
      }
    }
    EXPECT_EQ(hasLine(dir.path / "GRID.dat", moreParts), parts.size() > 1) << moreParts;
    EXPECT_FALSE(fs::exists(dir.path / ("GRID" + std::to_string(parts.size() + 1) + ".dat")));
    // Each part's header names its own elements, those of its include file's slots.
    if (parts.size() == 3) {
      EXPECT_TRUE(hasLine(dir.path / "GRID3.dat",
                          "elements in the order of the include file's slots: B 1"));
    }
  }
}

// A file that a part would replace is replaced only when it is a part of the same NAME:
// a hand-made GRID3.dat stops the import before any file is written.
TEST(Parts, AFileThatIsNoPartIsNotReplaced) {
  TempDir dir;
  fs::copy_file(kGrid, dir.path / "grid.pdb");
  ASSERT_EQ(runProgram(kImport, {.args = {"grid.pdb"}, .dir = dir.path}).exitStatus, 0);
  // Again: its own parts are replaced.
  ASSERT_EQ(runProgram(kImport, {.args = {"grid.pdb"}, .dir = dir.path}).exitStatus, 0);
  const std::string handMade = "a file of my own\r\natomlocation(1,2,3,0.1,0,0,0,6,\r\n";
  writeFile(dir.path / "GRID3.dat", handMade);
  fs::remove(dir.path / "GRID2.dat");
  const std::string first = readFile(dir.path / "GRID.dat");
  const RunResult refused = runProgram(kImport, {.args = {"grid.pdb"}, .dir = dir.path});
  EXPECT_EQ(refused.exitStatus, 3);
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(refused.errors,
            "sphergen-import: cannot write GRID.dat: its part 3, GRID3.dat, would replace a file "
            "that is no part of it (give another NAME); nothing was changed\n");
  EXPECT_EQ(readFile(dir.path / "GRID3.dat"), handMade);
  EXPECT_EQ(readFile(dir.path / "GRID.dat"), first);
  EXPECT_FALSE(fs::exists(dir.path / "GRID2.dat"));
}

// The parts are written beside their files before any of them takes its place: a part that
// cannot be written (here NAME.dat, beyond the file size limit, where the second part
// fits) leaves every part of the earlier import as it was.
TEST(Parts, APartThatCannotBeWrittenLeavesEveryPartAsItWas) {
  TempDir dir;
  writeFile(dir.path / "grid.pdb", firstAtoms(10));
  ASSERT_EQ(runProgram(kImport, {.args = {"grid.pdb"}, .dir = dir.path}).exitStatus, 0);
  const std::string first = readFile(dir.path / "GRID.dat");
  const std::string second = readFile(dir.path / "GRID2.dat");
  // Two hundred more carbon atoms: NAME.dat outgrows 4 KiB, GRID2.dat (iron) does not.
  std::string more = firstAtoms(10);
  more.erase(more.size() - 4);  // "END\n"
  const std::string carbon = firstAtoms(2).substr(firstAtoms(1).size() - 4);
  for (int i = 0; i < 200; ++i) more += carbon.substr(0, carbon.size() - 4);
  writeFile(dir.path / "grid.pdb", more + "END\n");
  const RunResult refused =
      runProgram(kImport, {.args = {"grid.pdb"}, .dir = dir.path, .fileSizeLimit = 4096});
  EXPECT_EQ(refused.exitStatus, 3) << refused.errors;
  EXPECT_EQ(readFile(dir.path / "GRID.dat"), first);
  EXPECT_EQ(readFile(dir.path / "GRID2.dat"), second);
  EXPECT_EQ(runProgram(kImport, {.args = {"grid.pdb"}, .dir = dir.path}).exitStatus, 0);
  EXPECT_NE(readFile(dir.path / "GRID2.dat"), second);
}

// The scene of a NAME of eight characters reads its parts by their shortened names, and a
// missing part is named in the scene tool's failure.
TEST(Parts, TheSceneReadsThePartsThatTheFirstFileNames) {
  TempDir dir;
  fs::copy_file(kGrid, dir.path / "grid.pdb");
  ASSERT_EQ(runProgram(kImport, {.args = {"grid.pdb", "abcdefgh"}, .dir = dir.path}).exitStatus, 0);
  EXPECT_TRUE(fs::exists(dir.path / "ABCDEFG2.dat"));
  EXPECT_TRUE(fs::exists(dir.path / "ABCDEFG3.dat"));
  const RunResult scene = runProgram(kScene, {.args = {"abcdefgh"}, .dir = dir.path});
  EXPECT_EQ(scene.exitStatus, 0) << scene.errors;
  EXPECT_EQ(scene.output,
            "Wrote ABCDEFGH.pov, the scene for ABCDEFGH.inc, ABCDEFG2.inc and ABCDEFG3.inc (21 "
            "atoms)\n");
  EXPECT_EQ(scene.errors,
            "sphergen-scene: warning: ABCDEFGH.inc does not exist: run 'sphergen ABCDEFGH' "
            "before rendering\n"
            "sphergen-scene: warning: ABCDEFG2.inc does not exist: run 'sphergen ABCDEFG2' "
            "before rendering\n"
            "sphergen-scene: warning: ABCDEFG3.inc does not exist: run 'sphergen ABCDEFG3' "
            "before rendering\n");

  fs::remove(dir.path / "ABCDEFG3.dat");
  const RunResult missing = runProgram(kScene, {.args = {"abcdefgh"}, .dir = dir.path});
  EXPECT_EQ(missing.exitStatus, 53);
  EXPECT_EQ(missing.errors,
            "sphergen-scene: cannot open ABCDEFG3.dat for reading: No such file or directory "
            "(error 53)\n");
}

// A NAME that ends in its second part's number: that part goes to a name of its own, and
// every element is written, converted and drawn; the third part keeps its plain name.
TEST(Parts, ANameEndingInAPartsNumberLosesNoPart) {
  TempDir dir;
  fs::copy_file(kGrid, dir.path / "grid.pdb");
  const RunResult run = runProgram(kImport, {.args = {"grid.pdb", "abcdefg2"}, .dir = dir.path});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_TRUE(run.output.ends_with(
      "; Fe, Na, Zn, Cu, Mg, K, Si, Au, Li in ABCDEF_2.dat; B in ABCDEFG3.dat\n"))
      << run.output;
  EXPECT_EQ(typesOf(dir.path / "ABCDEFG2.dat"),
            (std::vector<int>{1, 6, 7, 8, 16, 15, 17, 35, 53, 8, 6}));
  EXPECT_EQ(typesOf(dir.path / "ABCDEF_2.dat"),
            (std::vector<int>{26, 11, 30, 29, 12, 19, 14, 79, 3}));
  EXPECT_EQ(typesOf(dir.path / "ABCDEFG3.dat"), (std::vector<int>{5}));
  EXPECT_TRUE(hasLine(dir.path / "ABCDEFG2.dat", "more parts: ABCDEF_2 ABCDEFG3"));
  EXPECT_TRUE(hasLine(dir.path / "ABCDEF_2.dat", "part 2 of 3 of ABCDEFG2"));

  const RunResult scene = runProgram(
      kScene, {.args = {"--render", "--width=8", "--height=6", "abcdefg2"}, .dir = dir.path});
  ASSERT_EQ(scene.exitStatus, 0) << scene.errors;
  EXPECT_EQ(scene.output,
            "Wrote ABCDEFG2.inc from ABCDEFG2.dat\n"
            "Wrote ABCDEF_2.inc from ABCDEF_2.dat\n"
            "Wrote ABCDEFG3.inc from ABCDEFG3.dat\n"
            "Wrote ABCDEFG2.pov, the scene for ABCDEFG2.inc, ABCDEF_2.inc and ABCDEFG3.inc (21 "
            "atoms)\n"
            "Wrote ABCDEFG2.png (8 x 6)\n");
  // A second import replaces its own parts, the renamed one among them.
  const RunResult again = runProgram(kImport, {.args = {"grid.pdb", "abcdefg2"}, .dir = dir.path});
  EXPECT_EQ(again.exitStatus, 0) << again.errors;
}

using Pixel = std::array<int, 3>;

// The spheres of a picture on a black background: the groups of touching pixels (side by
// side) that are brighter than the background, each with its pixels' mean colour.
struct Blob {
  std::size_t pixels = 0;
  std::array<double, 3> mean{};
};

std::vector<Blob> blobsOf(const Image& image) {
  constexpr int kBackground = 24;  // brighter than this in some channel: part of a sphere
  const auto lit = [](const Pixel& p) {
    return *std::max_element(p.begin(), p.end()) > kBackground;
  };
  std::vector<bool> seen(image.pixels.size(), false);
  std::vector<Blob> blobs;
  for (std::size_t start = 0; start < image.pixels.size(); ++start) {
    if (seen[start] || !lit(image.pixels[start])) continue;
    Blob blob;
    std::vector<std::size_t> stack{start};
    seen[start] = true;
    while (!stack.empty()) {
      const std::size_t at = stack.back();
      stack.pop_back();
      ++blob.pixels;
      for (std::size_t c = 0; c < 3; ++c) blob.mean[c] += image.pixels[at][c];
      const std::size_t w = static_cast<std::size_t>(image.width);
      const std::size_t x = at % w;
      std::vector<std::size_t> next;
      if (x > 0) next.push_back(at - 1);
      if (x + 1 < w) next.push_back(at + 1);
      if (at >= w) next.push_back(at - w);
      if (at + w < image.pixels.size()) next.push_back(at + w);
      for (const std::size_t n : next) {
        if (seen[n] || !lit(image.pixels[n])) continue;
        seen[n] = true;
        stack.push_back(n);
      }
    }
    for (double& c : blob.mean) c /= static_cast<double>(blob.pixels);
    blobs.push_back(blob);
  }
  return blobs;
}

// How far apart the colours of two spheres are, apart from their shading: a sphere's light
// changes with its place on the grid (the lights are near), which scales its pixels'
// brightness by some percent and keeps their hue. So colours are compared by their shares
// of red, green and blue (the largest difference), and by their brightness (the dimmer's
// share of the brighter's): H and C, both grey, differ in brightness only.
struct Apart {
  double shares = 0;
  double brightness = 1;
};

Apart apart(const Blob& a, const Blob& b) {
  const double sumA = a.mean[0] + a.mean[1] + a.mean[2];
  const double sumB = b.mean[0] + b.mean[1] + b.mean[2];
  Apart result;
  for (std::size_t c = 0; c < 3; ++c) {
    result.shares = std::max(result.shares, std::abs(a.mean[c] / sumA - b.mean[c] / sumB));
  }
  result.brightness = std::min(sumA, sumB) / std::max(sumA, sumB);
  return result;
}

// Spheres of one texture differ by less than this in their shares and their brightness.
constexpr Apart kSameColour{0.012, 0.88};

bool sameColour(const Blob& a, const Blob& b) {
  const Apart d = apart(a, b);
  return d.shares < kSameColour.shares && d.brightness > kSameColour.brightness;
}

// The picture test: nineteen elements in three parts, rendered by POV-Ray, give nineteen
// colours, measured from its pixels; the two atoms of C and of O, far apart on the grid,
// each give one colour.
TEST(Parts, ThePictureShowsEveryElementInAColourOfItsOwn) {
  TempDir dir;
  fs::copy_file(kGrid, dir.path / "grid.pdb");
  const RunResult run = runProgram(kScene, {.args = {"--render", "--ortho", "--view=front",
                                                     "--width=56", "--height=24", "grid.pdb"},
                                            .dir = dir.path});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.output,
            "Wrote GRID.dat: 21 atoms of grid.pdb, model 1 (H 1, C 2, N 1, O 2, S 1, P 1, Cl 1, "
            "Br 1, I 1, Fe 1, Na 1, Zn 1, Cu 1, Mg 1, K 1, Si 1, Au 1, Li 1, B 1); Fe, Na, Zn, "
            "Cu, Mg, K, Si, Au, Li in GRID2.dat; B in GRID3.dat\n"
            "Wrote GRID.inc from GRID.dat\n"
            "Wrote GRID2.inc from GRID2.dat\n"
            "Wrote GRID3.inc from GRID3.dat\n"
            "Wrote GRID.pov, the scene for GRID.inc, GRID2.inc and GRID3.inc (21 atoms)\n"
            "Wrote GRID.png (56 x 24)\n");
  EXPECT_EQ(run.errors, "sphergen-import: grid.pdb: 21 atoms read, 21 kept, 0 left out\n");

  const Render picture = render(dir.path, "GRID", 560, 240);
  ASSERT_EQ(picture.run.exitStatus, 0) << picture.run.errors;
  const std::vector<Blob> blobs = blobsOf(picture.image);
  ASSERT_EQ(blobs.size(), 21U);
  std::vector<Blob> colours;
  for (const Blob& blob : blobs) {
    const bool known = std::any_of(colours.begin(), colours.end(),
                                   [&](const Blob& colour) { return sameColour(blob, colour); });
    if (!known) colours.push_back(blob);
  }
  EXPECT_EQ(colours.size(), 19U);
  // No two colours are near the bound: each pair is apart by twice its share difference or
  // more, or by a brightness well below its bound.
  for (std::size_t i = 0; i < colours.size(); ++i) {
    for (std::size_t j = i + 1; j < colours.size(); ++j) {
      const Apart d = apart(colours[i], colours[j]);
      EXPECT_TRUE(d.shares >= 2 * kSameColour.shares || d.brightness < 0.85) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace sg::test
