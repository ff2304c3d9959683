// sphergen-scene as users run it: after sphergen, and before POV-Ray renders the scene.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "scene/host.h"
#include "support/directory_swap.h"
#include "support/harness.h"
#include "support/picture.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

// Runs the converter and the scene program as child processes in temporary directories, and checks
// exit status, output, error text and the files left behind. The usual path is to place a data
// file, convert it, write the scene, then render and measure pixels. That order counts: the scene
// program warns when the include file is missing or older than the data. Pictures rendered
// directly by a test are PPM files, whose samples can be read without an image library; for the
// program's own --render the size in the PNG header is read.
const fs::path kSphergen = SPHERGEN_BINARY;
const fs::path kScene = SPHERGEN_SCENE_BINARY;
const fs::path kMolecules = SPHERGEN_MOLECULES;

void expectCleanParse(const RunResult& run) {
  EXPECT_EQ(run.exitStatus, 0) << run.output << run.errors;
  // The exit status alone is not enough, since a scene with parse warnings can still render. Both
  // streams are searched, and a hit prints the stream it was found in.
  for (const char* trouble : {"Parse Error", "Parse Warning", "Possible Parse Error"}) {
    EXPECT_EQ(run.output.find(trouble), std::string::npos) << trouble << "\n" << run.output;
    EXPECT_EQ(run.errors.find(trouble), std::string::npos) << trouble << "\n" << run.errors;
  }
}

// `typed` is the name as a user enters it, which may differ in case from the file's. A failed
// ASSERT leaves this helper alone, so the calling test carries on.
void convertAndWriteScene(const fs::path& dir, const std::string& typed,
                          std::vector<std::string> options = {}) {
  const RunResult converted = runProgram(kSphergen, {.args = {typed}, .dir = dir});
  ASSERT_EQ(converted.exitStatus, 0) << converted.output;
  // NAME goes last, behind the options. The vector was passed by value, so the caller's list stays
  // unchanged.
  options.push_back(typed);
  const RunResult scene = runProgram(kScene, {.args = options, .dir = dir});
  ASSERT_EQ(scene.exitStatus, 0) << scene.errors;
  // An empty error stream means no warning either: the include file exists, is current and fits
  // the data.
  EXPECT_EQ(scene.errors, "");
}

using Pixel = std::array<int, 3>;

// The pixels for which `is` holds: how many, and the mean of their columns and rows.
struct Patch {
  std::size_t count = 0;
  double column = 0;
  double row = 0;
};

// `is` is called once per pixel. The result holds sums until the end, where they become means.
template <typename Test>
Patch patchOf(const Image& image, Test is) {
  Patch patch;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    if (!is(image.pixels[i])) continue;
    ++patch.count;
    // The pixels are stored by rows, so the remainder gives the column and the quotient the row:
    // index 450 at width 200 is column 50 of row 2.
    patch.column += static_cast<double>(i % static_cast<std::size_t>(image.width));
    patch.row += static_cast<double>(i / static_cast<std::size_t>(image.width));
  }
  // Avoids dividing by 0. A patch without pixels keeps the position (0, 0), so the count has to be
  // checked before the position is used.
  if (patch.count > 0) {
    patch.column /= static_cast<double>(patch.count);
    patch.row /= static_cast<double>(patch.count);
  }
  return patch;
}

// The box of the pixels that are not the background (black): left, top, right, bottom.
std::array<int, 4> drawnBox(const Image& image) {
  // Starts inverted, with the right and bottom at -1, so the first drawn pixel sets all four
  // sides. A wholly black picture returns this inverted box.
  std::array<int, 4> box{image.width, image.height, -1, -1};
  for (int row = 0; row < image.height; ++row) {
    for (int column = 0; column < image.width; ++column) {
      const Pixel& p = image.pixels[static_cast<std::size_t>(row * image.width + column)];
      // Sums of up to 12, such as (4, 4, 4), still count as background.
      if (p[0] + p[1] + p[2] <= 12) continue;
      // Right and bottom are inclusive, so a width is right - left + 1.
      box = {std::min(box[0], column), std::min(box[1], row), std::max(box[2], column),
             std::max(box[3], row)};
    }
  }
  return box;
}

// The numbers of the scene's line that starts with `key`, such as "  location <1, 2, 3>".
std::array<double, 3> sceneVector(const std::string& scene, const std::string& key) {
  // The leading newline ties the key to the start of a line, and the indentation belongs to the
  // key.
  const std::size_t at = scene.find("\n" + key + " <");
  EXPECT_NE(at, std::string::npos) << key;
  std::array<double, 3> v{};
  if (at == std::string::npos) return v;
  // The 3 skips the newline before the key and the " <" behind it. Numbers that cannot be read
  // stay 0.
  std::sscanf(scene.c_str() + at + key.size() + 3, "%lf, %lf, %lf", &v[0], &v[1], &v[2]);
  return v;
}

TEST(SceneRender, BundledMoleculeRendersInItsElementColours) {
  TempDir dir;
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "CAFFEINE.dat");
  // Typed in lower case while the file is in upper case, so the lookup of the data file is covered
  // as well.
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
    // The tests compare channels with each other instead of with fixed colours, because light and
    // shadow change a sphere's brightness but leave its hue recognisable.
    blue = blue || (b > r + 80 && b > g + 60);
    red = red || (r > g + 100 && r > b + 100);
    white = white || (r > 220 && g > 220 && b > 220);
    grey = grey || (r > 90 && r < 180 && std::abs(r - g) < 8 && std::abs(r - b) < 8);
  }
  // One twentieth of 160 x 120 is 960 pixels.
  EXPECT_GT(drawn, result.image.pixels.size() / 20);
  EXPECT_TRUE(blue && red && white && grey)
      << "blue " << blue << " red " << red << " white " << white << " grey " << grey;
}

// A scene that would show nothing is refused: no atoms, or atoms all of radius 0, as a
// data file with Unix line ends gives (its lines read as one). The checks of the include
// file and of the data file's line ends come first.
TEST(SceneProgram, RefusesASceneThatWouldShowNothing) {
  // The same molecule with its CRs removed. Without them the whole file is a single line, so the
  // expected text speaks of "1 line" and "the atom".
  std::string unix;
  for (const char c : readFile(kMolecules / "CAFFEINE.dat")) {
    if (c != '\r') unix.push_back(c);
  }
  struct Case {
    const char* what;
    std::string data;
    std::string errors;
  };
  const std::string lineEnds =
      "sphergen-scene: warning: 1 line of NONE.dat holds line feeds without a CR before them: "
      "the file has Unix line ends, but only a CR ends a line, so its lines were read run "
      "together and atoms may be missing; convert it with: sed -i 's/$/\\r/' NONE.dat (or: "
      "unix2dos NONE.dat)\n";
  // In the radius row, value 4 of both atoms is 0 while their positions differ, so the refusal
  // cannot rest on the extent of the model.
  const std::vector<Case> cases{
      {"no atom lines", "no atom here\r\n",
       "sphergen-scene: NONE.dat holds no atom lines (lines with \"atomlocation(\"): the picture "
       "would show nothing, so no scene was written\n"},
      {"radius 0", "atomlocation(0,0,0,0,0,0,0,6,\r\natomlocation(100,0,0,0,0,0,0,6,\r\n",
       "sphergen-scene: every atom of NONE.dat has radius 0 (value 4 of its atom line): the "
       "picture would show nothing, so no scene was written\n"},
      {"Unix line ends", unix,
       lineEnds +
           "sphergen-scene: the atom of NONE.dat has radius 0 (value 4 of its atom line): the "
           "picture would show nothing, so no scene was written\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.path / "NONE.dat", c.data);
    const RunResult converted = runProgram(kSphergen, {.args = {"none"}, .dir = dir.path});
    // The converter accepts these files. The refusal comes from the scene program alone.
    ASSERT_EQ(converted.exitStatus, 0) << c.what;
    // With --render, so that the absence of a PNG also shows that POV-Ray was not reached.
    const RunResult run = runProgram(kScene, {.args = {"--render", "none"}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 5) << c.what;
    EXPECT_EQ(run.output, "") << c.what;
    EXPECT_EQ(run.errors, c.errors) << c.what;
    EXPECT_FALSE(fs::exists(dir.path / "NONE.pov")) << c.what;
    EXPECT_FALSE(fs::exists(dir.path / "NONE.png")) << c.what;
  }
}

// The #include names the include file as the converter found or created it.
TEST(SceneProgram, IncludesTheFileTheConverterWrote) {
  TempDir dir;
  // Existing files keep their lower-case names even though the typed name is in mixed case. The
  // scene is a new file and gets the upper-case name, as the check further down shows.
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "caffeine.dat");
  std::ofstream(dir.path / "caffeine.inc") << "old";  // overwritten by the converter
  convertAndWriteScene(dir.path, "Caffeine");
  EXPECT_NE(readFile(dir.path / "caffeine.inc"), "old");
  const std::string scene = readFile(dir.path / "CAFFEINE.pov");
  // The include is read under language version 1.0, and the version in force before is restored
  // right after it. The line ends are CR LF, so they are part of the text searched for.
  EXPECT_NE(scene.find("#version 1.0;\r\n#include \"caffeine.inc\"\r\n#version Saved_Version;"),
            std::string::npos)
      << scene;
}

TEST(SceneProgram, RefusesBadCommandLinesAndMissingFiles) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errors;
  };
  const std::string tryHelp = "\nTry 'sphergen-scene --help'.\n";
  // Command line mistakes end with status 2 and the hint on --help. A refused NAME also gives 2
  // but brings its own advice, so it has no hint. File errors use their error number as the
  // status, which the message repeats.
  const std::vector<Case> cases{
      {{"caffeine"},
       reportedNumber(ErrorCode::FileNotFound),
       "sphergen-scene: cannot open CAFFEINE.dat for reading: No such file or directory (error "
       "53)\n"},
      {{"benzenediol"},
       reportedNumber(ErrorCode::BadFileName),
       "sphergen-scene: cannot open BENZENEDIOL.dat: \"BENZENEDIOL\" is longer than the eight "
       "characters a name may have before its \".\"; rename the data file to a name of at most "
       "eight characters before its \".dat\" (such as BENZENED.dat) and give that name (error "
       "64)\n"},
      {{"--depth", "3", "caffeine"}, 2, "sphergen-scene: unknown option '--depth'" + tryHelp},
      {{"--width", "wide", "caffeine"},
       2,
       "sphergen-scene: --width takes a whole number from 1 to 32767, not 'wide'" + tryHelp},
      {{"--height"}, 2, "sphergen-scene: --height needs a value" + tryHelp},
      {{}, 2, "sphergen-scene: no NAME given" + tryHelp},
      // A refused name: one line, with the command to type instead.
      {{"--render", "caffeine.dat"},
       2,
       "sphergen-scene: NAME \"caffeine.dat\" refused: NAME is given without a suffix (here "
       "\".dat\"); type instead: sphergen-scene --render caffeine\n"},
      {{"--width=80", "../mol/caffeine"},
       2,
       "sphergen-scene: NAME \"../mol/caffeine\" refused: NAME may hold no \".\" (here in its "
       "directory \"../mol\"); cd there first: cd ../mol && sphergen-scene --width=80 "
       "caffeine\n"},
      {{"./mol/caffeine"},
       2,
       "sphergen-scene: NAME \"./mol/caffeine\" refused: NAME may hold no \".\" (here in its "
       "directory \"./mol\"); name the directory without it: sphergen-scene mol/caffeine\n"},
      {{"--", "-x.dat"},
       2,
       "sphergen-scene: NAME \"-x.dat\" refused: NAME is given without a suffix (here \".dat\"); "
       "type instead: sphergen-scene -- -x\n"},
      {{" "},
       2,
       "sphergen-scene: NAME is empty: give the data file's name without its suffix, such as: "
       "sphergen-scene caffeine\n"},
  };
  for (const Case& c : cases) {
    // A fresh empty directory for each row: the first needs CAFFEINE.dat to be absent, and the
    // last check needs to find nothing at all.
    TempDir dir;
    const RunResult run = runProgram(kScene, {.args = c.args, .dir = dir.path});
    // `back` on an empty list would be undefined, and one row has no arguments.
    const std::string shown = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(run.exitStatus, c.status) << shown;
    EXPECT_EQ(run.errors, c.errors) << shown;
    EXPECT_EQ(run.output, "") << shown;
    EXPECT_TRUE(fs::is_empty(dir.path)) << shown << ": a file was written";
  }
}

// A data file whose reading fails names the line and what failed as the converter does:
// the value that is out of range, the type that the table cannot count.
TEST(SceneProgram, NamesTheFailingLineOfTheDataFileAsTheConverterDoes) {
  std::string manyTypes = "title\r\n";
  for (int type = 1; type <= 32768; ++type) {
    manyTypes += "atomlocation(1,2,3,0.1,0,0,0," + std::to_string(type) + ",\r\n";
  }
  struct Case {
    std::string name;
    std::string data;
    std::string errors;
  };
  const std::vector<Case> cases{
      {"overflow",
       "title\r\natomlocation(1,2,3,0.1,0,0,0,6,\r\natomlocation(1,2,3,1E38,5,6,7,8,\r\n",
       "sphergen-scene: OVERFLOW.dat line 3, value 4 of the atom: the number is too large: beyond "
       "±3.4 × 10^37, which scaled by 10 is beyond ±3.4 × 10^38 (error 6)\n"},
      {"types", manyTypes,
       "sphergen-scene: TYPES.dat line 32769: a 32,768th distinct atom type; at most 32,767 "
       "types are counted (error 6)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string upper = c.name == "types" ? "TYPES" : "OVERFLOW";
    writeFile(dir.path / (upper + ".dat"), c.data);
    // An include file newer than the data file: the scene does not run the converter first.
    writeFile(dir.path / (upper + ".inc"), "");
    fs::last_write_time(dir.path / (upper + ".inc"),
                        fs::last_write_time(dir.path / (upper + ".dat")) + std::chrono::hours(1));
    const RunResult run = runProgram(kScene, {.args = {c.name}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::Overflow)) << c.name;
    EXPECT_EQ(run.errors, c.errors) << c.name;
    EXPECT_FALSE(fs::exists(dir.path / (upper + ".pov"))) << c.name;
  }
}

TEST(SceneProgram, HelpAndVersionGoToStandardOutput) {
  TempDir dir;
  const RunResult help = runProgram(kScene, {.args = {"--help"}, .dir = dir.path});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.output.rfind("Usage: sphergen-scene [OPTION]... NAME\n", 0), 0U) << help.output;
  for (const char* option :
       {"--output", "--background", "--ortho", "--view", "--render", "--force", "--version"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.errors, "");
  const RunResult version = runProgram(kScene, {.args = {"--version"}, .dir = dir.path});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "sphergen-scene 0.10\n");
  EXPECT_TRUE(fs::is_empty(dir.path));
}

// Text that cannot be written is a failure: the shell's redirection to a full device.
TEST(SceneProgram, HelpThatCannotBeWrittenFails) {
  TempDir dir;
  for (const char* option : {"--help", "--version"}) {
    // The argument after the command string becomes $0, so the program's path needs no quoting
    // inside it. With exec the shell is replaced, and the exit status is the program's own. Writes
    // to /dev/full fail as on a full disk.
    const RunResult run = runProgram(
        "/bin/sh",
        {.args = {"-c", "exec \"$0\" " + std::string(option) + " >/dev/full", kScene.string()},
         .dir = dir.path});
    EXPECT_NE(run.exitStatus, 0) << option;
    EXPECT_NE(run.errors.find("cannot write to standard output"), std::string::npos) << run.errors;
  }
}

// The model is shown as it is: a right-handed picture with x to the right, y up and z
// toward the viewer, and the include file as the converter wrote it.
TEST(SceneRender, FrontViewShowsTheModelsOwnAxesNotTheirMirrorImage) {
  TempDir dir;
  // C at the origin, O at +x, N at +y, S at +z, all of radius 0.5.
  writeFile(dir.path / "AXES.dat", withCrLf("atomlocation(0,0,0,0.05,0,0,0,6,\n"
                                            "atomlocation(150,0,0,0.05,0,0,0,8,\n"
                                            "atomlocation(0,150,0,0.05,0,0,0,7,\n"
                                            "atomlocation(0,0,150,0.05,0,0,0,16,\n"));
  // The front view looks along z, and without perspective two spheres of equal radius cover each
  // other exactly. That lets S hide C completely.
  convertAndWriteScene(dir.path, "axes", {"--view", "front", "--ortho"});
  const Render result = render(dir.path, "AXES", 200, 200);
  expectCleanParse(result.run);
  ASSERT_EQ(result.image.pixels.size(), 200U * 200U) << "no image read";
  // Each test of a pixel picks one hue with wide margins for shading. Grey needs three nearly
  // equal channels above 60, which leaves out the black background.
  const Patch red =
      patchOf(result.image, [](const Pixel& p) { return p[0] > 120 && p[1] < 80 && p[2] < 80; });
  const Patch blue =
      patchOf(result.image, [](const Pixel& p) { return p[2] > 120 && p[0] < 100 && p[1] < 130; });
  const Patch yellow =
      patchOf(result.image, [](const Pixel& p) { return p[0] > 150 && p[1] > 150 && p[2] < 120; });
  const Patch grey = patchOf(result.image, [](const Pixel& p) {
    return p[0] > 60 && p[0] < 200 && std::abs(p[0] - p[1]) < 12 && std::abs(p[0] - p[2]) < 12;
  });
  // Positions of empty patches would mean nothing, so the three visible atoms must be found before
  // they are compared.
  ASSERT_GT(red.count, 100U);
  ASSERT_GT(blue.count, 100U);
  ASSERT_GT(yellow.count, 100U);
  // S stands in front of C, so the yellow patch marks the origin. With the x axis mirrored, red
  // would lie to its left.
  EXPECT_GT(red.column, yellow.column + 30) << "O is not to the right of C";
  EXPECT_NEAR(red.row, yellow.row, 10);
  // Rows count downward, so a higher atom has the smaller row.
  EXPECT_LT(blue.row, yellow.row - 30) << "N is not above C";
  EXPECT_NEAR(blue.column, yellow.column, 10);
  // One grey pixel would mean that C is nearer to the viewer than S, so that z points away.
  EXPECT_EQ(grey.count, 0U) << "C shows: S is not in front of it";
}

TEST(SceneRender, TheDefaultViewCentresCaffeineAndFillsThePicture) {
  TempDir dir;
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "CAFFEINE.dat");
  convertAndWriteScene(dir.path, "caffeine");
  const Render result = render(dir.path, "CAFFEINE", 400, 300);
  expectCleanParse(result.run);
  ASSERT_EQ(result.image.pixels.size(), 400U * 300U) << "no image read";
  const auto [left, top, right, bottom] = drawnBox(result.image);
  // The box's centre may be off by 5 percent of the side: 20 columns of 400, and below 15 rows of
  // 300.
  EXPECT_NEAR((left + right) / 2.0, 200, 0.05 * 400) << left << " to " << right;
  EXPECT_NEAR((top + bottom) / 2.0, 150, 0.05 * 300) << top << " to " << bottom;
  // One direction is enough, as the molecule's shape decides which side of the picture it fills
  // first.
  EXPECT_TRUE(right - left + 1 >= 0.75 * 400 || bottom - top + 1 >= 0.75 * 300)
      << left << "," << top << " to " << right << "," << bottom;

  // The flat molecule faces the viewer: the line of sight is near the normal of the plane
  // of its heavy atoms, taken from three of them far apart.
  std::vector<std::array<double, 3>> heavy;
  std::istringstream data(readFile(dir.path / "CAFFEINE.dat"));
  std::string line;
  while (std::getline(data, line)) {
    std::array<double, 3> p{};
    double radius = 0, type = 0, unused = 0;
    // All eight numbers must be read for the line to count as an atom, so other lines drop out.
    // The type is the eighth value, and 1 is hydrogen.
    if (std::sscanf(line.c_str(), "atomlocation(%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,", &p[0], &p[1],
                    &p[2], &radius, &unused, &unused, &unused, &type) == 8 &&
        type != 1) {
      heavy.push_back(p);
    }
  }
  // Caffeine is C8H10N4O2: 8 + 4 + 2 = 14 atoms besides hydrogen. The count guards the parsing
  // above, as the plane below is built from this list.
  ASSERT_EQ(heavy.size(), 14U);
  const auto minus = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  };
  const auto crossed = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                 a[0] * b[1] - a[1] * b[0]};
  };
  const auto length = [](const std::array<double, 3>& a) { return std::hypot(a[0], a[1], a[2]); };
  const std::array<double, 3>& a = heavy.front();
  // Takes the atom farthest from `a`, so that small deviations from the plane tilt the direction
  // little.
  std::array<double, 3> b = a;
  for (const auto& p : heavy) {
    if (length(minus(p, a)) > length(minus(b, a))) b = p;
  }
  // Takes the atom that spans the largest triangle with `a` and `b`: the cross product's length is
  // twice its area. Three atoms nearly in line would give a normal of almost no length.
  std::array<double, 3> c = a;
  for (const auto& p : heavy) {
    if (length(crossed(minus(p, a), minus(b, a))) > length(crossed(minus(c, a), minus(b, a))))
      c = p;
  }
  const std::array<double, 3> normal = crossed(minus(b, a), minus(c, a));
  const std::string scene = readFile(dir.path / "CAFFEINE.pov");
  // The data file and the scene differ in scale, which does not matter here: only directions are
  // compared.
  const std::array<double, 3> sight =
      minus(sceneVector(scene, "  look_at"), sceneVector(scene, "  location"));
  // The absolute value is taken because the normal may point to either side of the molecule.
  // Dividing by both lengths leaves the cosine of the angle.
  const double cosine =
      std::abs(normal[0] * sight[0] + normal[1] * sight[1] + normal[2] * sight[2]) /
      (length(normal) * length(sight));
  // The cosine falls as the angle grows, so "greater than" means less than 10 degrees. acos(-1)
  // serves as pi.
  EXPECT_GT(cosine, std::cos(10 * std::acos(-1.0) / 180))
      << "the angle is " << std::acos(cosine) * 180 / std::acos(-1.0);
}

// The scene takes its aspect ratio from the image: written for 640 x 480, rendered at
// 960 x 400, one atom is a round disc, held whole in the picture.
TEST(SceneRender, AnyPictureSizeKeepsTheSpheresRound) {
  TempDir dir;
  // A single atom away from the origin: the camera has to follow it, and its outline can be
  // measured as one disc.
  writeFile(dir.path / "ONE.dat", withCrLf("atomlocation(120,-50,300,0.17,0,0,0,6,\n"));
  for (const bool ortho : {false, true}) {
    convertAndWriteScene(dir.path, "one",
                         ortho ? std::vector<std::string>{"--ortho"} : std::vector<std::string>{});
    const Render result = render(dir.path, "ONE", 960, 400);
    expectCleanParse(result.run);
    ASSERT_EQ(result.image.pixels.size(), 960U * 400U) << "no image read";
    const auto [left, top, right, bottom] = drawnBox(result.image);
    const double width = right - left + 1;
    const double height = bottom - top + 1;
    // A scene with its aspect ratio fixed at 640 x 480 would stretch the disc at 960 x 400, by a
    // factor of 2.4 / 1.33 = 1.8.
    EXPECT_NEAR(width / height, 1, 0.05)
        << width << " x " << height << (ortho ? " orthographic" : "");
    // The height is the tighter side here, so the disc is to measure about 360 of the 400 rows,
    // give or take 20.
    EXPECT_NEAR(height, 0.9 * 400, 0.05 * 400) << (ortho ? "orthographic" : "perspective");
    // Touching row 0 or row 399 would mean that the disc is cut off.
    EXPECT_GT(top, 0);
    EXPECT_LT(bottom, 399);
  }
}

// The PNG's size from its header: the signature, then the IHDR chunk with the width and
// the height as 4-byte big-endian numbers.
std::pair<int, int> pngSize(const std::string& png) {
  // The signature takes 8 bytes, the chunk's length and type 4 each, then width and height 4 each:
  // 24 bytes are needed. Anything else gives (0, 0), which no expected size equals.
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      png.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  // The most significant byte comes first: the bytes 0, 0, 1, 44 give 256 + 44 = 300.
  const auto number = [&png](std::size_t at) {
    int value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value * 256 + static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return {number(16), number(20)};
}

TEST(SceneRender, RenderWritesThePictureOfTheAskedSize) {
  TempDir dir;
  fs::create_directory(dir.path / "mol");
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "mol" / "CAFFEINE.dat");
  ASSERT_EQ(runProgram(kSphergen, {.args = {"mol/caffeine"}, .dir = dir.path}).exitStatus, 0);
  // Run from above the files' directory: POV-Ray runs in it, where it finds the include.
  const RunResult run = runProgram(
      kScene,
      {.args = {"--render", "--width", "72", "--height=40", "mol/caffeine"}, .dir = dir.path});
  // The messages name the files from the caller's directory, although POV-Ray ran in another one.
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.output,
            "Wrote mol/CAFFEINE.pov, the scene for mol/CAFFEINE.inc (24 atoms)\n"
            "Wrote mol/CAFFEINE.png (72 x 40)\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(pngSize(readFile(dir.path / "mol" / "CAFFEINE.png")), std::make_pair(72, 40));

  // --output names the scene; the #include reaches the include file from there.
  const RunResult other = runProgram(kScene, {.args = {"--render", "--width=32", "--height=32",
                                                       "--output", "pics/view.pov", "mol/caffeine"},
                                              .dir = dir.path});
  // Created between two identical runs: the first must fail, as the scene program does not make
  // the directory, and the second shows that nothing else was wrong.
  fs::create_directory(dir.path / "pics");
  const RunResult again = runProgram(kScene, {.args = {"--render", "--width=32", "--height=32",
                                                       "--output", "pics/view.pov", "mol/caffeine"},
                                              .dir = dir.path});
  EXPECT_NE(other.exitStatus, 0) << "no directory pics yet";
  EXPECT_EQ(again.exitStatus, 0) << again.errors;
  // The path is relative to the scene's own directory, so it leads up from pics and down into mol.
  EXPECT_NE(readFile(dir.path / "pics" / "view.pov").find("#include \"../mol/CAFFEINE.inc\"\r\n"),
            std::string::npos);
  EXPECT_EQ(pngSize(readFile(dir.path / "pics" / "view.png")), std::make_pair(32, 32));
}

// Every name that the converter takes renders: blanks, quotes, a leading '-', and bytes
// beyond ASCII, none of which POV-Ray's command line can carry.
TEST(SceneRender, EveryNameTheConverterTakesRenders) {
  TempDir dir;
  for (const std::string name : {"a b", "-x", "it's", "\xc3\xa9t\xc3\xa9"}) {
    SCOPED_TRACE(name);
    // Only ASCII letters change case: the two bytes of each accented letter stay as they are while
    // the t between them becomes T.
    const std::string upper = name == "\xc3\xa9t\xc3\xa9" ? "\xc3\xa9T\xc3\xa9"
                              : name == "it's"            ? "IT'S"
                              : name == "a b"             ? "A B"
                                                          : "-X";
    fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / (upper + ".dat"));
    ASSERT_EQ(runProgram(kSphergen, {.args = {name}, .dir = dir.path}).exitStatus, 0);
    // The "--" is needed for "-x", which would be taken for an option otherwise. The converter
    // above takes the name as it is.
    const RunResult run = runProgram(
        kScene, {.args = {"--render", "--width=24", "--height=16", "--", name}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(run.output, "Wrote " + upper + ".pov, the scene for " + upper + ".inc (24 atoms)\n" +
                              "Wrote " + upper + ".png (24 x 16)\n");
    EXPECT_EQ(pngSize(readFile(dir.path / (upper + ".png"))), std::make_pair(24, 16));
  }
}

// A view direction whose length cannot be taken (its squares overflow or underflow) would
// put the camera at its own look-at point, or at no number.
TEST(SceneOptions, AViewDirectionThatCannotBeNormalisedIsRefused) {
  TempDir dir;
  writeFile(dir.path / "ONE.dat", withCrLf("atomlocation(0,0,0,0.17,0,0,0,6,\n"));
  // The first two are far out: the square of 1e-320 becomes 0 and that of 1e200 infinity. The last
  // two lie just beyond the accepted limits at either end.
  for (const char* view : {"1e-320,0,0", "1e200,0,0", "1e-151,0,0", "0,-1e151,0"}) {
    // The converter is not run, because the command line is refused before the files matter.
    const RunResult run = runProgram(kScene, {.args = {"--view", view, "one"}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 2) << view;
    EXPECT_EQ(run.errors, std::string("sphergen-scene: --view takes a direction x,y,z whose "
                                      "length is from 1e-150 to 1e150, not '") +
                              view + "'\nTry 'sphergen-scene --help'.\n");
    EXPECT_FALSE(fs::exists(dir.path / "ONE.pov")) << view;
  }
  // The limits themselves belong to the range. For (7e149, -7e149, 0) the length is about 9.9e149,
  // just below 1e150.
  for (const char* view : {"1e-150,0,0", "7e149,-7e149,0", "3,-4,12"}) {
    const RunResult run = runProgram(kScene, {.args = {"--view", view, "one"}, .dir = dir.path});
    // The include file does not exist, which brings a warning but leaves the status at 0. The
    // error text is therefore not compared here.
    EXPECT_EQ(run.exitStatus, 0) << view << run.errors;
    const std::string scene = readFile(dir.path / "ONE.pov");
    EXPECT_EQ(scene.find("nan"), std::string::npos) << view;
    EXPECT_EQ(scene.find("inf"), std::string::npos) << view;
  }
}

// A FIFO as the scene that no program reads: refused at once (75), not waited on.
TEST(SceneOptions, AFifoSceneWithoutAReaderIsRefusedAtOnce) {
  TempDir dir;
  writeFile(dir.path / "ONE.dat", withCrLf("atomlocation(0,0,0,0.17,0,0,0,6,\n"));
  ASSERT_EQ(runProgram(kSphergen, {.args = {"one"}, .dir = dir.path}).exitStatus, 0);
  // Has to follow the conversion and precede the scene run, so that the scene's name is already
  // taken by a FIFO. A plain open for writing would block until a reader came, and the test would
  // hang.
  ASSERT_EQ(::mkfifo((dir.path / "ONE.pov").c_str(), 0600), 0);
  const RunResult run = runProgram(kScene, {.args = {"one"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::PathFileAccessError)) << run.errors;
  // "No such device or address" is the system's text for ENXIO, which a non-blocking open of a
  // FIFO without a reader reports.
  EXPECT_EQ(
      run.errors,
      "sphergen-scene: cannot open ONE.pov for writing: No such device or address (error 75)\n");
}

// On a terminal POV-Ray's own progress shows; through pipes (above) it stays quiet unless
// it fails, and then its messages come with the failure.
TEST(SceneRender, PovraysProgressShowsOnATerminalAndItsFailureEverywhere) {
  TempDir dir;
  writeFile(dir.path / "ONE.dat", withCrLf("atomlocation(0,0,0,0.17,0,0,0,6,\n"));
  ASSERT_EQ(runProgram(kSphergen, {.args = {"one"}, .dir = dir.path}).exitStatus, 0);
  // With a pseudo-terminal, POV-Ray's statistics and the program's own messages are both looked
  // for in `output`.
  const RunResult terminal = runProgram(
      kScene,
      {.args = {"--render", "--width=24", "--height=16", "one"}, .dir = dir.path, .pty = true});
  EXPECT_EQ(terminal.exitStatus, 0) << terminal.output;
  EXPECT_NE(terminal.output.find("Render Statistics"), std::string::npos) << terminal.output;
  EXPECT_NE(terminal.output.find("Wrote ONE.png (24 x 16)"), std::string::npos) << terminal.output;

  // A value too wide for its field: the include file has a '%' that POV-Ray cannot read.
  writeFile(dir.path / "WIDE.dat", withCrLf("atomlocation(10000000,0,0,0.1,0,0,0,6,\n"));
  ASSERT_EQ(runProgram(kSphergen, {.args = {"wide"}, .dir = dir.path}).exitStatus, 0);
  const RunResult failed = runProgram(
      kScene, {.args = {"--render", "--width=24", "--height=16", "wide"}, .dir = dir.path});
  // The wide value brings a warning but does not stop the scene. The failure arises in POV-Ray,
  // and the program turns it into its own status 3.
  EXPECT_EQ(failed.exitStatus, 3);
  EXPECT_NE(failed.errors.find("1 atom of WIDE.dat has values too wide"), std::string::npos)
      << failed.errors;
  EXPECT_NE(failed.errors.find("Parse Error"), std::string::npos) << failed.errors;
  // The match ends before the number, because that is POV-Ray's own exit status.
  EXPECT_NE(
      failed.errors.find("sphergen-scene: povray could not render WIDE.pov (its exit status "),
      std::string::npos)
      << failed.errors;
  // The scene was written before the render failed and is still reported. No line for a PNG
  // follows.
  EXPECT_EQ(failed.output, "Wrote WIDE.pov, the scene for WIDE.inc (1 atom)\n");
}

TEST(SceneRender, WithoutPovrayTheSceneIsWrittenAndTheRenderFails) {
  TempDir dir;
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "CAFFEINE.dat");
  ASSERT_EQ(runProgram(kSphergen, {.args = {"caffeine"}, .dir = dir.path}).exitStatus, 0);
  // The assignment in front of exec changes PATH for the program alone. The program itself is
  // started by its full path through $0, so it runs while povray cannot be found.
  const RunResult run = runProgram(
      "/bin/sh",
      {.args = {"-c", "PATH=/nonexistent exec \"$0\" --render caffeine", kScene.string()},
       .dir = dir.path});
  // 127 is the status that shells use for a command that was not found.
  EXPECT_EQ(run.exitStatus, 127);
  EXPECT_EQ(
      run.errors,
      "sphergen-scene: cannot render CAFFEINE.pov: povray is not on PATH (Debian's package povray)\n");
  EXPECT_TRUE(fs::exists(dir.path / "CAFFEINE.pov"));
  EXPECT_FALSE(fs::exists(dir.path / "CAFFEINE.png"));
}

// SB.dat (caffeine) in `dir`, converted: the bytes of the data file and of the include file.
std::pair<std::string, std::string> convertSb(const fs::path& dir) {
  // Callers keep the returned bytes and compare them after the scene run, so a file that was
  // replaced or cut short shows up.
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir / "SB.dat");
  EXPECT_EQ(runProgram(kSphergen, {.args = {"sb"}, .dir = dir}).exitStatus, 0);
  return {readFile(dir / "SB.dat"), readFile(dir / "SB.inc")};
}

// The scene is never the data file or the include file, by whatever name or link; it is
// refused before any file changes. A link to any other file is written through.
TEST(SceneProgram, RefusesASceneThatIsTheDataOrTheIncludeFile) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> link;
    bool refused;
  };
  const std::vector<Case> cases{
      {"symbolic link to the data file",
       [](const fs::path& d) { fs::create_symlink("SB.dat", d / "SB.pov"); }, true},
      {"hard link to the data file",
       [](const fs::path& d) { fs::create_hard_link(d / "SB.dat", d / "SB.pov"); }, true},
      {"symbolic link to the include file",
       [](const fs::path& d) { fs::create_symlink(d / "SB.inc", d / "SB.pov"); }, true},
      {"hard link to the include file",
       [](const fs::path& d) { fs::create_hard_link(d / "SB.inc", d / "SB.pov"); }, true},
      {"link through a linked directory",
       [](const fs::path& d) {
         fs::create_directory_symlink(".", d / "again");
         fs::create_symlink("again/SB.dat", d / "SB.pov");
       },
       true},
      {"symbolic link to another scene",
       [](const fs::path& d) {
         ASSERT_EQ(
             runProgram(kScene, {.args = {"--width=8", "--output", "other.pov", "sb"}, .dir = d})
                 .exitStatus,
             0);
         fs::create_symlink("other.pov", d / "SB.pov");
       },
       false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto [data, include] = convertSb(dir.path);
    c.link(dir.path);
    const RunResult run = runProgram(kScene, {.args = {"sb"}, .dir = dir.path});
    EXPECT_EQ(readFile(dir.path / "SB.dat"), data) << c.what;
    EXPECT_EQ(readFile(dir.path / "SB.inc"), include) << c.what;
    if (c.refused) {
      EXPECT_EQ(run.exitStatus, 55) << c.what;
      const std::string which =
          std::string(c.what).find("include") != std::string::npos ? "SB.inc" : "SB.dat";
      EXPECT_EQ(run.errors, "sphergen-scene: SB.pov is the same file as " + which +
                                "; the scene would replace it, so nothing was written (error 55)\n")
          << c.what;
      EXPECT_EQ(run.output, "") << c.what;
    } else {
      EXPECT_EQ(run.exitStatus, 0) << c.what << run.errors;
      EXPECT_TRUE(fs::is_symlink(dir.path / "SB.pov")) << c.what;
      EXPECT_NE(readFile(dir.path / "other.pov").find("//   povray +ISB.pov +W640 "),
                std::string::npos)
          << c.what;
    }
  }
}

// The scene is a link to SUB/TEST.dat while SUB is swapped again and again with a link to
// the directory itself (--force: the link's target is no scene the tool wrote): the scene
// is written into SUB's own file, or refused as the data
// file (55, or 75 when its name's directory changed before the new scene took the old
// one's place, or 53 while SUB has no TEST.dat yet and the one made is on the other side);
// the data file and the include file keep their bytes whenever the swap comes.
TEST(SceneProgram, ADirectorySwappedWithALinkNeverRedirectsTheScene) {
  TempDir dir;
  writeFile(dir.path / "TEST.dat", readFile(kMolecules / "CAFFEINE.dat"));
  ASSERT_EQ(runProgram(kSphergen, {.args = {"test"}, .dir = dir.path}).exitStatus, 0);
  const std::string include = readFile(dir.path / "TEST.inc");
  fs::create_symlink("SUB/TEST.dat", dir.path / "TEST.pov");
  SwapRaceResult race =
      raceDirectorySwap(dir.path, kScene, {"--force", "test"}, dir.path / "TEST.dat", 100, 3);
  for (const auto& [status, count] : race.statuses) {
    EXPECT_TRUE(status == 0 || status == 55 || status == 75 || status == 53)
        << count << " runs ended with " << status;
  }
  EXPECT_GT(race.statuses[0], 0);
  EXPECT_GT(race.statuses[55], 0);
  EXPECT_EQ(readFile(dir.path / "TEST.inc"), include);
  std::printf("%d runs: %d wrote the scene, %d refused with 55\n", race.runs, race.statuses[0],
              race.statuses[55]);
}

TEST(SceneProgram, WarnsOfAMissingOrOldIncludeFileAndOfWideFields) {
  TempDir dir;
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "CAFFEINE.dat");
  // Without --render a missing include file is no error. The scene is written and the user is told
  // to convert before rendering.
  const RunResult missing = runProgram(kScene, {.args = {"caffeine"}, .dir = dir.path});
  EXPECT_EQ(missing.exitStatus, 0);
  EXPECT_EQ(
      missing.errors,
      "sphergen-scene: warning: CAFFEINE.inc does not exist: run 'sphergen CAFFEINE' before rendering\n");
  EXPECT_EQ(missing.output, "Wrote CAFFEINE.pov, the scene for CAFFEINE.inc (24 atoms)\n");

  ASSERT_EQ(runProgram(kSphergen, {.args = {"caffeine"}, .dir = dir.path}).exitStatus, 0);
  const RunResult fresh = runProgram(kScene, {.args = {"caffeine"}, .dir = dir.path});
  EXPECT_EQ(fresh.errors, "");
  // Sets the age explicitly, one minute behind the data file, so that the result does not hang on
  // how fine the file system's times are.
  fs::last_write_time(dir.path / "CAFFEINE.inc",
                      fs::last_write_time(dir.path / "CAFFEINE.dat") - std::chrono::seconds(60));
  const RunResult old = runProgram(kScene, {.args = {"caffeine"}, .dir = dir.path});
  EXPECT_EQ(old.exitStatus, 0);
  EXPECT_EQ(
      old.errors,
      "sphergen-scene: warning: CAFFEINE.inc is older than CAFFEINE.dat: run 'sphergen CAFFEINE' before rendering\n");

  // x of 100000 and a radius of 1000 do not fit their fields; -9999.99 does.
  writeFile(dir.path / "WIDE.dat", withCrLf("atomlocation(10000000,0,0,0.1,0,0,0,6,\n"
                                            "atomlocation(0,-999999,0,0.1,0,0,0,6,\n"
                                            "atomlocation(0,0,0,100,0,0,0,8,\n"
                                            "atomlocation(100,100,100,0.1,0,0,0,8,\n"));
  // Coordinates are divided by 100 and radii multiplied by 10: 10000000 gives 100000 and a radius
  // of 100 gives 1000, both too wide. -999999 gives -9999.99, which fits, so 2 of the 4 atoms
  // count.
  ASSERT_EQ(runProgram(kSphergen, {.args = {"wide"}, .dir = dir.path}).exitStatus, 0);
  const RunResult wide = runProgram(kScene, {.args = {"wide"}, .dir = dir.path});
  EXPECT_EQ(wide.exitStatus, 0);
  EXPECT_EQ(wide.errors,
            "sphergen-scene: warning: 2 atoms of WIDE.dat have values too wide for the include "
            "file's fields, which it writes as '%' fields; POV-Ray cannot read those lines\n");
  // Confirms that the converter did write a '%' field, which is what the warning predicts from the
  // data file.
  EXPECT_NE(readFile(dir.path / "WIDE.inc").find("%"), std::string::npos);
}

// --output FILE is the scene's file as given: any length, any suffix or none, in any
// directory; the picture takes the scene's name with ".png". The eight-character rules
// stay with the data and include files.
TEST(SceneRender, TheSceneIsWrittenAsGivenAndThePictureIsNamedAfterIt) {
  struct Case {
    std::string output;
    std::string scene;    // where it lies, from the working directory
    std::string picture;  // as shown and where it lies
  };
  // Only the last suffix of the file name is replaced: ".scene.pov" becomes ".scene.png". Without
  // a suffix ".png" is added, and the dot in the directory's name does not count as one.
  const std::vector<Case> cases{
      {"CAFFEINEW", "CAFFEINEW", "CAFFEINEW.png"},
      {"caffeinewide.pov", "caffeinewide.pov", "caffeinewide.png"},
      {"Caffeine in colour.pov", "Caffeine in colour.pov", "Caffeine in colour.png"},
      {"pictures.v2/Caffeine-in-colour.scene.pov", "pictures.v2/Caffeine-in-colour.scene.pov",
       "pictures.v2/Caffeine-in-colour.scene.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir dir;
    // Made for all rows although one uses it, since the program does not create directories.
    fs::create_directory(dir.path / "pictures.v2");
    fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "CAFFEINE.dat");
    ASSERT_EQ(runProgram(kSphergen, {.args = {"caffeine"}, .dir = dir.path}).exitStatus, 0);
    const RunResult run = runProgram(kScene, {.args = {"--render", "--width=48", "--height=32",
                                                       "--output", c.output, "caffeine"},
                                              .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "Wrote " + c.output + ", the scene for CAFFEINE.inc (24 atoms)\n" +
                              "Wrote " + c.picture + " (48 x 32)\n");
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(readFile(dir.path / c.scene).find("#include \""), std::string::npos);
    EXPECT_EQ(pngSize(readFile(dir.path / c.picture)), std::make_pair(48, 32));
    // Nothing else was written beside the data and include files.
    std::size_t files = 0;
    // Walks into subdirectories as well, so a stray file beside the picture would be found. Four
    // remain: data, include, scene and picture.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path)) {
      if (entry.is_regular_file()) ++files;
    }
    EXPECT_EQ(files, 4U);
  }
}

// The picture may not replace the data file, the include file or the scene either; the
// refusal comes before any file is written.
TEST(SceneProgram, RefusesAPictureThatIsTheDataTheIncludeOrTheSceneFile) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const fs::path&)> link;
    std::string errors;
  };
  const std::string nothing = "; the picture would replace it, so nothing was written (error 55)\n";
  // In the first row the picture's name, made by exchanging the suffix for ".png", is the scene's
  // name again. The last row goes without --render and gives the include file by name, so the text
  // says "is" instead of "is the same file as".
  const std::vector<Case> cases{
      {"a scene named .png",
       {"--render", "--output", "view.png", "sb"},
       [](const fs::path&) {},
       "sphergen-scene: view.png is the scene" + nothing},
      {"a picture linked to the data file",
       {"--render", "--output", "view.pov", "sb"},
       [](const fs::path& d) { fs::create_symlink("SB.dat", d / "view.png"); },
       "sphergen-scene: view.png is the same file as SB.dat" + nothing},
      {"a picture linked to the include file",
       {"--render", "sb"},
       [](const fs::path& d) { fs::create_hard_link(d / "SB.inc", d / "SB.png"); },
       "sphergen-scene: SB.png is the same file as SB.inc" + nothing},
      {"a scene named as the include file",
       {"--output", "SB.inc", "sb"},
       [](const fs::path&) {},
       "sphergen-scene: SB.inc is the include file; the scene would replace it, so nothing was "
       "written (error 55)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto [data, include] = convertSb(dir.path);
    // The links have to exist before the run, as the program compares the files on disk.
    c.link(dir.path);
    const RunResult run = runProgram(kScene, {.args = c.args, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 55);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(readFile(dir.path / "SB.dat"), data);
    EXPECT_EQ(readFile(dir.path / "SB.inc"), include);
    // The scene would be written before the picture, so its absence shows that the picture's name
    // was checked ahead of both.
    EXPECT_FALSE(fs::exists(dir.path / "view.pov"));
    EXPECT_FALSE(fs::exists(dir.path / "SB.pov"));
  }
}

// Where the scene tool converts the data file itself, the converter's warnings reach the
// user: here those of values not read as written.
TEST(SceneRender, ConvertingFirstPassesOnTheConvertersWarnings) {
  TempDir dir;
  // Only the data file is placed. With --render the scene program then makes the missing include
  // file itself, where a run without --render only warns.
  fs::copy_file(fs::path(SPHERGEN_FIXTURES) / "values" / "PART.dat", dir.path / "PART.dat");
  const RunResult run = runProgram(
      kScene, {.args = {"--render", "--width=24", "--height=16", "part"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  // The order of the lines is the order of the steps: convert, write the scene, render.
  EXPECT_EQ(run.output,
            "Wrote PART.inc from PART.dat\n"
            "Wrote PART.pov, the scene for PART.inc (4 atoms)\n"
            "Wrote PART.png (24 x 16)\n");
  // The line starts with "sphergen:", so it is the converter's own text passed through. The
  // conversion counts as done in spite of it.
  EXPECT_EQ(run.errors,
            "sphergen: warning: 3 lines held values that were not plain numbers; the first, line "
            "3, value 1 (x) \"69x1.6\", was read as 69\n");
  // Compared with the stored include file byte for byte, so converting by this route must give
  // that same result.
  EXPECT_EQ(readFile(dir.path / "PART.inc"),
            readFile(fs::path(SPHERGEN_FIXTURES) / "values" / "PART.inc"));
}

// An include file that does not hold the data file's atoms is told before it is rendered.
TEST(SceneProgram, WarnsOfAnIncludeFileThatHoldsOtherAtoms) {
  TempDir dir;
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "CAFFEINE.dat");
  ASSERT_EQ(runProgram(kSphergen, {.args = {"caffeine"}, .dir = dir.path}).exitStatus, 0);
  // Read before the data file grows, so these are the bytes for the 24 original atoms.
  const std::string include = readFile(dir.path / "CAFFEINE.inc");
  writeFile(dir.path / "CAFFEINE.dat",
            readFile(dir.path / "CAFFEINE.dat") + "atomlocation(0,0,0,0.17,0,0,0,6,\r\n");
  // Writing the old bytes again renews the file's time. Otherwise the program could warn of its
  // age and the comparison of atoms would not be what is tested.
  writeFile(dir.path / "CAFFEINE.inc", include);  // newer than the data file
  const RunResult run = runProgram(kScene, {.args = {"caffeine"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, "Wrote CAFFEINE.pov, the scene for CAFFEINE.inc (25 atoms)\n");
  // The counts differ by the one atom appended above, and its 25 also stands in the line on the
  // scene.
  EXPECT_EQ(run.errors,
            "sphergen-scene: warning: CAFFEINE.inc holds 24 atoms, CAFFEINE.dat 25 atoms: run "
            "'sphergen CAFFEINE' before rendering\n");
}

// The default view puts the model's longer side along the picture's longer one: a portrait
// picture is filled as the landscape one of the same sides is, measured on POV-Ray's pixels.
TEST(SceneRender, APortraitPictureIsFilledAsALandscapeOne) {
  TempDir dir;
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "CAFFEINE.dat");
  ASSERT_EQ(runProgram(kSphergen, {.args = {"caffeine"}, .dir = dir.path}).exitStatus, 0);
  // The size asked for and the box of drawn pixels measured in it. `box` is filled after the
  // render.
  struct Shape {
    int width;
    int height;
    std::array<int, 4> box{};
  };
  std::array<Shape, 2> shapes{Shape{600, 300}, Shape{300, 600}};
  for (Shape& shape : shapes) {
    // Two names, so that the second scene and picture do not replace the first.
    const std::string name = shape.width > shape.height ? "WIDE" : "TALL";
    const RunResult scene = runProgram(
        kScene, {.args = {"--width", std::to_string(shape.width), "--height",
                          std::to_string(shape.height), "--output", name + ".pov", "caffeine"},
                 .dir = dir.path});
    ASSERT_EQ(scene.exitStatus, 0) << scene.errors;
    // Rendered at the size the scene was written for, as the default view chooses its turn from
    // that size.
    const Render result = render(dir.path, name, shape.width, shape.height);
    expectCleanParse(result.run);
    ASSERT_EQ(result.image.pixels.size(),
              static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.height));
    shape.box = drawnBox(result.image);
  }
  const auto [wideLeft, wideTop, wideRight, wideBottom] = shapes[0].box;
  const auto [tallLeft, tallTop, tallRight, tallBottom] = shapes[1].box;
  const double wideAlong = wideRight - wideLeft + 1;  // along the longer side: across
  const double wideAcross = wideBottom - wideTop + 1;
  const double tallAlong = tallBottom - tallTop + 1;  // up
  const double tallAcross = tallRight - tallLeft + 1;
  // 80 percent of the shorter side, which is 240 of 300 pixels.
  EXPECT_GT(wideAcross, 0.8 * 300) << wideAcross;
  // The same model against swapped sides: both extents must agree within 10 percent, so the
  // portrait picture is neither emptier nor cut.
  EXPECT_NEAR(tallAlong / wideAlong, 1, 0.1) << tallAlong << " against " << wideAlong;
  EXPECT_NEAR(tallAcross / wideAcross, 1, 0.1) << tallAcross << " against " << wideAcross;
  // Shows that the model was turned upright. Left lying, it would be wider than high in the
  // portrait picture.
  EXPECT_GT(tallAlong, tallAcross);
}

}  // namespace
}  // namespace sg::test
