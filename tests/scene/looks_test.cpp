// How sphergen-scene's pictures look: backgrounds (transparent, white, coloured), sizes for
// print with the dpi that the PNG records, and the render qualities.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/host.h"
#include "scene/options.h"
#include "scene/png_resolution.h"
#include "support/harness.h"
#include "support/picture.h"
#include "support/png_pixels.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

// The three macros must be defined when this file is compiled. They name the converter, the scene
// program and the directory that holds CAFFEINE.dat.
const fs::path kSphergen = SPHERGEN_BINARY;
const fs::path kScene = SPHERGEN_SCENE_BINARY;
const fs::path kMolecules = SPHERGEN_MOLECULES;

// Call this once for each directory: copy_file throws when CAFFEINE.dat is already there. A failed
// ASSERT returns from this helper but not from the test that called it, so the test goes on and
// reports further failures from its own steps.
void convertCaffeine(const fs::path& dir) {
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir / "CAFFEINE.dat");
  ASSERT_EQ(runProgram(kSphergen, {.args = {"caffeine"}, .dir = dir}).exitStatus, 0);
}

TEST(LookOptions, APrintSizeGivesThePixelsAtTheDpi) {
  struct Case {
    std::vector<const char*> args;
    int width, height, dpi;
  };
  // The argument lists hold no program name, so the parser has to read from the first element. The
  // two 72 dpi rows give the same options in different orders and expect one result, 2.5 * 72 =
  // 180 pixels across; there --height replaces the height of 135 that three quarters would give.
  const std::vector<Case> cases{
      // 10 / 2.54 * 300 = 1181.1; the height is three quarters of the width, as 640 x 480.
      {{"--size", "10cm", "x"}, 1181, 886, 300},
      {{"--size=4in", "x"}, 1200, 900, 300},
      // 85 / 25.4 * 600 = 2007.9.
      {{"--size", "85mm", "--dpi", "600", "x"}, 2008, 1506, 600},
      {{"--dpi=72", "--size", "2.5in", "--height", "100", "x"}, 180, 100, 72},
      {{"--height", "100", "--size", "2.5in", "--dpi=72", "x"}, 180, 100, 72},
      // --dpi alone is only recorded: the pixels stay as given.
      {{"--dpi", "96", "--width", "300", "x"}, 300, 480, 96},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parseSceneOptions(static_cast<int>(c.args.size()), c.args.data());
    // The label is built from the first two arguments, so a case needs at least two.
    const std::string shown = std::string(c.args[0]) + " " + c.args[1];
    EXPECT_EQ(parsed.error, "") << shown;
    EXPECT_EQ(parsed.options.width, c.width) << shown;
    EXPECT_EQ(parsed.options.height, c.height) << shown;
    EXPECT_EQ(parsed.options.dpi, c.dpi) << shown;
  }
  // The result is a whole number rounded to the nearest: 2834.6 has to give 2835, which cutting
  // off the fraction would miss.
  EXPECT_EQ(pixelsPerMetre(300), 11811U);  // 300 / 0.0254 = 11811.02
  EXPECT_EQ(pixelsPerMetre(72), 2835U);    // 2834.6
}

TEST(LookOptions, RefusesValuesItCannotUse) {
  // Some rows stand at a limit. 'infin' could pass as an infinite number of inches if the number
  // reader accepts 'inf'. 400in is 400 * 300 = 120000 pixels, beyond 32767, and 0.001in is 0.3 of
  // a pixel. Names and units are matched by case, so 'Draft' and 'Transparent' are refused.
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases{
      {{"--size", "10", "x"}, "--size takes a length such as 10cm, 85mm or 4in, not '10'"},
      {{"--size=cm", "x"}, "--size takes a length such as 10cm, 85mm or 4in, not 'cm'"},
      {{"--size=-2cm", "x"}, "--size takes a length such as 10cm, 85mm or 4in, not '-2cm'"},
      {{"--size=0in", "x"}, "--size takes a length such as 10cm, 85mm or 4in, not '0in'"},
      {{"--size=infin", "x"}, "--size takes a length such as 10cm, 85mm or 4in, not 'infin'"},
      {{"--size=10 cm", "x"}, "--size takes a length such as 10cm, 85mm or 4in, not '10 cm'"},
      {{"--size=10cm", "--width=800", "x"},
       "--size and --width both give the picture's width: give one of them"},
      {{"--size=400in", "x"},
       "--size 400in at 300 dpi is 120000 x 90000 pixels; a picture has at most 32767 on a "
       "side, so give a shorter size or a lower --dpi"},
      {{"--size=10cm", "--height=32768", "x"},
       "--height takes a whole number from 1 to 32767, not '32768'"},
      {{"--size=0.001in", "x"},
       "--size 0.001in at 300 dpi is less than a pixel; give a longer "
       "size or a higher --dpi"},
      {{"--dpi=0", "x"}, "--dpi takes a whole number from 1 to 10000, not '0'"},
      {{"--dpi=10001", "x"}, "--dpi takes a whole number from 1 to 10000, not '10001'"},
      {{"--dpi=300.5", "x"}, "--dpi takes a whole number from 1 to 10000, not '300.5'"},
      {{"--quality=best", "x"}, "--quality takes draft, normal or final, not 'best'"},
      {{"--quality=Draft", "x"}, "--quality takes draft, normal or final, not 'Draft'"},
      {{"--background=Transparent", "x"},
       "--background takes black, white, transparent or r,g,b with each from 0 to 1, not "
       "'Transparent'"},
  };
  // The whole message is compared, so a change of wording in the parser needs the same change
  // here.
  for (const auto& [args, error] : cases) {
    EXPECT_EQ(parseSceneOptions(static_cast<int>(args.size()), args.data()).error, error);
  }
  // The program refuses them with status 2 and the line, and writes nothing.
  TempDir dir;
  // The directory has no caffeine files, yet the error expected is the one about --quality: the
  // options are refused before any missing file is reported.
  const RunResult run =
      runProgram(kScene, {.args = {"--quality", "best", "caffeine"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.errors,
            "sphergen-scene: --quality takes draft, normal or final, not 'best'\n"
            "Try 'sphergen-scene --help'.\n");
  EXPECT_TRUE(fs::is_empty(dir.path));
}

// The scene names the render options that --render uses, and normal is the default scene.
TEST(LookScene, EachQualityAndBackgroundSaysHowToRenderIt) {
  TempDir dir;
  convertCaffeine(dir.path);
  // The options are taken by value because the base name is appended to them. Each call writes
  // CAFFEINE.pov again, which works without --force because the file is still exactly as the
  // program wrote it. The text is returned before the next call replaces it. The check is an
  // EXPECT because an ASSERT cannot stand in a lambda that returns a value.
  const auto scene = [&](std::vector<std::string> options) {
    options.push_back("caffeine");
    const RunResult run = runProgram(kScene, {.args = options, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    return readFile(dir.path / "CAFFEINE.pov");
  };
  const std::string plain = scene({});
  // The two texts must agree byte for byte, so this covers the stamp and the render command as
  // well as the light.
  EXPECT_EQ(scene({"--quality", "normal"}), plain);
  struct Case {
    std::vector<std::string> options;
    std::string command;
    std::string areaLight;
  };
  // The last row shows the default of 300 dpi at work: 2in gives 600 pixels across and 450 down.
  // In the row before it, --width alone leaves the height at 480.
  const std::vector<Case> cases{
      {{}, "+W640 +H480 +A -D", "4, 4 adaptive 0"},
      {{"--quality=draft"}, "+W640 +H480 -A -D", "2, 2 adaptive 0"},
      {{"--quality=final", "--width=800"}, "+W800 +H480 +A0.1 +AM2 +R3 -D", "8, 8 adaptive 0"},
      {{"--background=transparent", "--size=2in"}, "+W600 +H450 +A -D +UA", "4, 4 adaptive 0"},
  };
  for (const Case& c : cases) {
    const std::string text = scene(c.options);
    SCOPED_TRACE(c.command);
    // The line ends on both sides make this match the whole comment line, so an option too many in
    // the command fails as well as one too few.
    EXPECT_NE(text.find("\r\n//   povray +ICAFFEINE.pov " + c.command + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n  " + c.areaLight + " circular orient }\r\n"), std::string::npos);
    // The expected +UA tells which rows are transparent. Those must have no fog block and must
    // have the clear background colour; the others must have the fog and lack that colour.
    const bool transparent = c.command.ends_with("+UA");
    EXPECT_EQ(text.find("\r\nfog {") == std::string::npos, transparent);
    EXPECT_EQ(text.find("color srgbt <0, 0, 0, 1>") != std::string::npos, transparent);
  }
}

TEST(LookRender, ATransparentBackgroundHasAlphaZeroAndTheAtomsAlphaOne) {
  if (!canReadPng()) GTEST_SKIP() << "built without libpng: the PNG's pixels cannot be read";
  TempDir dir;
  convertCaffeine(dir.path);
  const RunResult run = runProgram(kScene, {.args = {"--render", "--background", "transparent",
                                                     "--width=160", "--height=120", "caffeine"},
                                            .dir = dir.path});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const RgbaImage image = readPng(readFile(dir.path / "CAFFEINE.png"));
  // The lambda below indexes without a bounds check, so the size has to be settled first.
  ASSERT_EQ(image.pixels.size(), 160U * 120U);
  const auto alpha = [&](int column, int row) {
    // Pixels are stored row by row, and element 3 of each is its alpha.
    return image.pixels[static_cast<std::size_t>(row * image.width + column)][3];
  };
  for (const auto& [column, row] : {std::pair{0, 0}, {159, 0}, {0, 119}, {159, 119}}) {
    EXPECT_EQ(alpha(column, row), 0) << column << "," << row;
  }
  EXPECT_EQ(alpha(80, 60), 255);
  // The atoms are opaque, the far ones too: a pixel less than opaque is on their outline, with
  // the background (alpha 0) within two pixels of it.
  std::size_t opaque = 0, seeThrough = 0;
  for (int row = 0; row < image.height; ++row) {
    for (int column = 0; column < image.width; ++column) {
      if (alpha(column, row) == 255) ++opaque;
      // Fully clear and fully opaque pixels need no look at their neighbours; what is left is
      // partly covered, as antialiasing makes the edge of an atom.
      if (alpha(column, row) == 0 || alpha(column, row) == 255) continue;
      bool outline = false;
      // The search covers up to 5 x 5 pixels and is cut off at the picture's edges, so that no
      // index leaves the image.
      for (int r = std::max(0, row - 2); r <= std::min(image.height - 1, row + 2); ++r) {
        for (int c = std::max(0, column - 2); c <= std::min(image.width - 1, column + 2); ++c) {
          outline = outline || alpha(c, r) == 0;
        }
      }
      if (!outline) ++seeThrough;
    }
  }
  // A fifth of 160 x 120 is 3840 pixels. Without this check an empty picture would pass the next
  // one, having no partly clear pixel at all.
  EXPECT_GT(opaque, image.pixels.size() / 5);
  EXPECT_EQ(seeThrough, 0U);
}

// The straight-line distance between two colours, in the 0 to 255 units of the pixels.
double distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// The mean colour of the 5 x 5 pixels around a point.
std::array<double, 3> colourAround(const Image& image, int column, int row) {
  // The point must lie at least two pixels inside each edge, since nothing here checks the bounds;
  // 2,2 is the nearest to the corner that works. Each pixel adds a 25th of its value, so the sum
  // is already the mean.
  std::array<double, 3> sum{};
  for (int r = row - 2; r <= row + 2; ++r) {
    for (int c = column - 2; c <= column + 2; ++c) {
      const std::array<int, 3>& p = image.pixels[static_cast<std::size_t>(r * image.width + c)];
      for (std::size_t i = 0; i < 3; ++i) sum[i] += p[i] / 25.0;
    }
  }
  return sum;
}

// Two oxygen atoms seen from the front (z toward the viewer): a near one on the left, a far
// one on the right. On a light or coloured background the near one keeps the colour it has
// on black, and the far one fades toward the background.
TEST(LookRender, OnLightBackgroundsTheNearAtomKeepsItsColourAndTheFarOneFades) {
  TempDir dir;
  writeFile(dir.path / "DEPTH.dat", withCrLf("atomlocation(-400,0,600,0.15,0,0,0,8,\n"
                                             "atomlocation(400,0,-600,0.15,0,0,0,8,\n"));
  ASSERT_EQ(runProgram(kSphergen, {.args = {"depth"}, .dir = dir.path}).exitStatus, 0);
  // The scene goes to its own NAME.pov and is then rendered at 200 x 150. The name "on" is used
  // for several backgrounds in turn: each run may replace on.pov because it is unedited, and each
  // image is returned before the next is made.
  const auto picture = [&](const std::string& name, const std::string& background) {
    const RunResult run = runProgram(kScene, {.args = {"--view=front", "--background", background,
                                                       "--output", name + ".pov", "depth"},
                                              .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    return render(dir.path, name, 200, 150).image;
  };
  const Image black = picture("black", "black");
  ASSERT_EQ(black.pixels.size(), 200U * 150U);
  // Each atom's place: the centre of the drawn pixels in its half of the black picture.
  std::array<std::array<double, 3>, 2> places{};
  // Each place gathers the sum of columns, the sum of rows and the number of pixels. A pixel
  // counts when its red is at least 40, which leaves out the black background and the darkest
  // parts of the atoms.
  for (std::size_t i = 0; i < black.pixels.size(); ++i) {
    const std::array<int, 3>& p = black.pixels[i];
    if (p[0] < 40) continue;
    const int column = static_cast<int>(i % 200);
    std::array<double, 3>& place = places[column < 100 ? 0 : 1];
    place[0] += column;
    place[1] += static_cast<double>(i / 200);
    place[2] += 1;
  }
  // The pixel counts confirm that the left atom is the near one, on which the comparisons below
  // depend.
  ASSERT_GT(places[0][2], places[1][2]) << "the near atom looks the larger";
  std::array<std::pair<int, int>, 2> centres{};
  for (std::size_t a = 0; a < 2; ++a) {
    // A half with no drawn pixel would make the division below one by zero.
    ASSERT_GT(places[a][2], 0);
    centres[a] = {static_cast<int>(places[a][0] / places[a][2]),
                  static_cast<int>(places[a][1] / places[a][2])};
  }
  // The centres found on black serve for the other pictures too, since those differ in the
  // background alone.
  const auto near = [&](const Image& image) {
    return colourAround(image, centres[0].first, centres[0].second);
  };
  const auto far = [&](const Image& image) {
    return colourAround(image, centres[1].first, centres[1].second);
  };
  const std::vector<std::pair<std::string, std::array<double, 3>>> backgrounds{
      {"white", {1, 1, 1}}, {"0.9,0.85,0.6", {0.9, 0.85, 0.6}}, {"0.2,0.3,0.7", {0.2, 0.3, 0.7}}};
  for (const auto& [background, srgb] : backgrounds) {
    SCOPED_TRACE(background);
    const Image image = picture("on", background);
    ASSERT_EQ(image.pixels.size(), 200U * 150U);
    // This patch covers rows and columns 0 to 4, a corner that the atoms do not reach, so it gives
    // the background as it was rendered. For 0.9 the expected value is 229.5, and the tolerance of
    // 1 allows for whole-numbered pixels.
    const std::array<double, 3> shade = colourAround(image, 2, 2);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(shade[i], srgb[i] * 255, 1) << i;
    EXPECT_LT(distance(near(image), near(black)), 25);
    // Both distances come from the same picture. If the near atom is 200 from the background, the
    // far one must be less than 160 from it.
    EXPECT_LT(distance(far(image), shade), 0.8 * distance(near(image), shade));
  }
}

TEST(LookRender, APrintSizeRendersItsPixelsAndThePngRecordsItsDpi) {
  TempDir dir;
  convertCaffeine(dir.path);
  // A dpi of 0 stands for a picture that should record none.
  struct Case {
    std::vector<std::string> options;
    int width, height, dpi;
  };
  const std::vector<Case> cases{
      {{"--size", "10cm"}, 1181, 886, 300},
      {{"--size", "4in", "--dpi", "50", "--height", "30"}, 200, 30, 50},
      {{"--dpi=72", "--width=64", "--height=48"}, 64, 48, 72},
      // Without --size or --dpi the picture is POV-Ray's own, with no dpi.
      {{"--width=64", "--height=48"}, 64, 48, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--render", "--quality=draft"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("caffeine");
    const RunResult run = runProgram(kScene, {.args = args, .dir = dir.path});
    SCOPED_TRACE(c.options.front() + " " + c.options[1]);
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    const PngHeader header = pngHeader(readFile(dir.path / "CAFFEINE.png"));
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    // There are three outcomes: no dpi was asked for, so nothing is recorded or reported; a dpi
    // was asked for but this build cannot record it, which gives a note on standard error and
    // still status 0; or the dpi is in the PNG and in the output line.
    if (c.dpi == 0) {
      EXPECT_FALSE(header.resolution.has_value());
      EXPECT_NE(run.output.find("Wrote CAFFEINE.png (" + size + ")\n"), std::string::npos);
      EXPECT_EQ(run.errors, "");
    } else if (!recordsResolution()) {
      EXPECT_FALSE(header.resolution.has_value());
      EXPECT_EQ(run.errors,
                "sphergen-scene: CAFFEINE.png records no dpi: this sphergen-scene was built "
                "without libpng\n");
    } else {
      ASSERT_TRUE(header.resolution.has_value());
      EXPECT_EQ(header.resolution->across, pixelsPerMetre(c.dpi));
      EXPECT_EQ(header.resolution->up, pixelsPerMetre(c.dpi));
      // Unit 1 in a PNG means the metre, which is why the dpi is converted to pixels per metre for
      // the comparison.
      EXPECT_EQ(header.resolution->unit, 1);
      EXPECT_NE(
          run.output.find("Wrote CAFFEINE.png (" + size + ", " + std::to_string(c.dpi) + " dpi)\n"),
          std::string::npos)
          << run.output;
      EXPECT_EQ(run.errors, "");
    }
  }
  // Recording the dpi changes no pixel, alpha included.
  if (!canReadPng() || !recordsResolution()) return;
  for (const std::string background : {"black", "transparent"}) {
    const auto pixels = [&](const std::string& dpi) {
      std::vector<std::string> args{"--render",    "--quality=draft", "--width=64",
                                    "--height=48", "--background",    background};
      // An empty string stands for no option; passed on, it would reach the program as an argument
      // of its own.
      if (!dpi.empty()) args.push_back(dpi);
      args.push_back("caffeine");
      EXPECT_EQ(runProgram(kScene, {.args = args, .dir = dir.path}).exitStatus, 0);
      return readPng(readFile(dir.path / "CAFFEINE.png")).pixels;
    };
    const auto plain = pixels("");
    // Two empty pixel lists would compare equal, so the size is checked before the comparison.
    EXPECT_EQ(plain.size(), 64U * 48U);
    EXPECT_EQ(pixels("--dpi=150"), plain) << background;
  }
}

// Both images must have the same size, as the loop runs over the pixels of the first and indexes
// the second with them. Alpha is left out. Equal images give 99 in place of a division by zero. A
// mean squared error of 65.025 gives 10 * log10(65025 / 65.025) = 30 dB.
double psnr(const RgbaImage& a, const RgbaImage& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      const double d = a.pixels[i][c] - b.pixels[i][c];
      squares += d * d;
    }
  }
  const double mean = squares / (3.0 * static_cast<double>(a.pixels.size()));
  return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

// Each quality comes nearer than the one below it to a render of many samples: the key
// light's grid 16 x 16, and every pixel antialiased to depth 3.
TEST(LookRender, EachQualityIsNearerAHighSampleRenderThanTheOneBelow) {
  if (!canReadPng()) GTEST_SKIP() << "built without libpng: the PNG's pixels cannot be read";
  TempDir dir;
  convertCaffeine(dir.path);
  // The order is draft, normal, final, and the indexes at the end of the test rely on it.
  std::vector<RgbaImage> pictures;
  for (const std::string quality : {"draft", "normal", "final"}) {
    const RunResult run =
        runProgram(kScene, {.args = {"--render", "--quality", quality, "--width=160",
                                     "--height=120", "--output", quality + ".pov", "caffeine"},
                            .dir = dir.path});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    pictures.push_back(readPng(readFile(dir.path / (quality + ".png"))));
    ASSERT_EQ(pictures.back().pixels.size(), 160U * 120U) << quality;
  }
  // The reference starts from the normal scene, so that apart from the sampling it shows the same
  // picture.
  std::string scene = readFile(dir.path / "normal.pov");
  const std::string grid = "  4, 4 adaptive 0 circular orient }";
  // If the light's line is written differently one day, the test stops here; replace would throw
  // on a position that was not found.
  ASSERT_NE(scene.find(grid), std::string::npos);
  scene.replace(scene.find(grid), grid.size(), "  16, 16 adaptive 0 circular orient }");
  // The edit breaks the scene's stamp, which does not matter here because POV-Ray is run directly
  // and not through sphergen-scene.
  writeFile(dir.path / "many.pov", scene);
  const std::string povray = findOnPath("povray");
  ASSERT_FALSE(povray.empty()) << "povray is not installed";
  // The size must match that of the three pictures, as psnr compares pixel by pixel. The threshold
  // of 0.0 with +AM2 and +R3 asks for the dense sampling; -D and -P keep POV-Ray from opening a
  // display or pausing.
  const RunResult reference = runProgram(
      povray,
      {.args = {"+Imany.pov", "+Omany.png", "+W160", "+H120", "+A0.0", "+AM2", "+R3", "-D", "-P"},
       .dir = dir.path});
  ASSERT_EQ(reference.exitStatus, 0) << reference.errors;
  const RgbaImage many = readPng(readFile(dir.path / "many.png"));
  ASSERT_EQ(many.pixels.size(), 160U * 120U);
  const double draft = psnr(pictures[0], many);
  const double normal = psnr(pictures[1], many);
  const double finest = psnr(pictures[2], many);
  // A step of 5 dB means that the mean squared error falls to less than about a third (10^-0.5 =
  // 0.32), so a quality that merely changes the noise does not pass.
  EXPECT_GT(normal, draft + 5) << draft << " dB, " << normal << " dB";
  EXPECT_GT(finest, normal + 5) << normal << " dB, " << finest << " dB";
}

}  // namespace
}  // namespace sg::test
