// The parts of sphergen-scene: colours, textures, framing and the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "convert/atom_types.h"
#include "scene/colours.h"
#include "scene/framing.h"
#include "scene/options.h"
#include "scene/scene_file.h"

namespace sg {
namespace {

int hex(const Rgb& c) {
  const auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
  return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

TEST(Colours, AtomicNumbersGetTheirElementColours) {
  const std::vector<std::tuple<float, const char*, int>> cases{
      {1, "H", 0xFFFFFF},  {6, "C", 0x909090},  {7, "N", 0x3050F8},  {8, "O", 0xFF0D0D},
      {16, "S", 0xFFFF30}, {15, "P", 0xFF8000}, {9, "F", 0x90E050},  {17, "Cl", 0x1FF01F},
      {12, "Mg", 0x228B22}, {26, "Fe", 0xE06633}, {79, "Au", 0xFFD123}, {118, "Og", 0xEB0026},
  };
  for (const auto& [value, symbol, rgb] : cases) {
    const TypeColour tc = typeColour(value, 5);
    EXPECT_EQ(tc.element, symbol) << value;
    EXPECT_EQ(hex(tc.colour), rgb) << value;
  }
}

TEST(Colours, OtherValuesGetTheTextureDigitsPaletteColour) {
  for (const float value : {0.0F, -0.0F, 6.5F, -8.0F, 0.999F, 119.0F, 1e9F}) {
    const TypeColour tc = typeColour(value, 3);
    EXPECT_TRUE(tc.element.empty()) << value;
    EXPECT_EQ(hex(tc.colour), hex(paletteColour(3))) << value;
  }
  std::set<int> distinct;
  for (int digit = 0; digit < 10; ++digit) distinct.insert(hex(paletteColour(digit)));
  EXPECT_EQ(distinct.size(), 10U);
}

AtomTypeTable tableOf(const std::vector<float>& values) {
  AtomTypeTable types;
  resetTypes(types);
  for (const float v : values) classifyType(types, v);
  return types;
}

TEST(Textures, SlotsThatShareADigitTakeTheFirstOnesColour) {
  // Slots 1 to 9: N, C, H, O, then 50.5 and four more; slot 10 is S, slot 11 P.
  const AtomTypeTable types =
      tableOf({7, 6, 1, 8, 50.5F, 51.5F, 52.5F, 53.5F, 54.5F, 16, 15, 7, 0});
  const std::vector<TextureChoice> textures = chooseTextures(types);
  ASSERT_EQ(textures.size(), 10U);
  EXPECT_EQ(textures[1].slots, (std::vector<int>{1, 10, 11}));
  EXPECT_EQ(textures[1].colour.element, "N");
  EXPECT_EQ(textures[0].slots, (std::vector<int>{0}));
  EXPECT_EQ(hex(textures[0].colour.colour), hex(paletteColour(0)));
  EXPECT_EQ(textures[4].colour.element, "O");
  EXPECT_EQ(hex(textures[5].colour.colour), hex(paletteColour(5)));  // 50.5: no element

  const std::vector<std::string> lines = sceneLines({types, {}, 13}, "T.pov", "T.inc", 640, 480);
  const std::string molo1 =
      "// molo1: slot 1, type 7 (N), 2 atoms; shared by slot 10, type 16 (S), 1 atom; "
      "slot 11, type 15 (P), 1 atom";
  EXPECT_NE(std::find(lines.begin(), lines.end(), molo1), lines.end());
}

TEST(Textures, UnusedDigitsAndAFileWithoutTypeZeroHaveNoSlots) {
  const std::vector<TextureChoice> textures = chooseTextures(tableOf({6, 8}));
  EXPECT_TRUE(textures[0].slots.empty());
  EXPECT_TRUE(textures[3].slots.empty());
  EXPECT_EQ(hex(textures[3].colour.colour), hex(paletteColour(3)));
}

double dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 minus(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 unit(const Vector3& v) {
  const double n = std::sqrt(dot(v, v));
  return {v.x / n, v.y / n, v.z / n};
}

// How much of the picture the box's corners use: the largest of |across| / (tan * depth)
// over the corners in both directions, as the renderer's camera projects them (direction
// to look_at, sky +y, horizontal half angle 20 degrees, vertical by the aspect ratio).
// Also whether every corner is in front of the camera.
std::pair<double, bool> cornerReach(const Framing& f) {
  const Vector3 forward = unit(minus(f.lookAt, f.camera));
  const Vector3 across = unit(cross(Vector3{0, 1, 0}, forward));
  const Vector3 upward = cross(forward, across);
  const double tanAcross = std::tan(kViewAngle / 2 * std::acos(-1.0) / 180);
  const double tanUp = tanAcross / f.aspect;
  double reach = 0;
  bool inFront = true;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 p{(corner & 1) ? f.boxHigh.x : f.boxLow.x, (corner & 2) ? f.boxHigh.y : f.boxLow.y,
                    (corner & 4) ? f.boxHigh.z : f.boxLow.z};
    const Vector3 q = minus(p, f.camera);
    const double depth = dot(q, forward);
    inFront = inFront && depth > 0;
    reach = std::max({reach, std::abs(dot(q, across)) / (tanAcross * depth),
                      std::abs(dot(q, upward)) / (tanUp * depth)});
  }
  return {reach, inFront};
}

TEST(Framing, TheWholeBoxFillsThePictureWithAMargin) {
  struct Case {
    const char* what;
    Extents extents;
    int width, height;
  };
  const std::vector<Case> cases{
      {"caffeine", {0, -2.391F, -10.599F, 1.2F, 10.776F, 4.038F, 0, 1.7F}, 640, 480},
      {"all negative", {-50, -40, -30, 1, 0, 0, 0, 2}, 640, 480},
      {"long in x", {-100, 0, 0, 1, 100, 1, 1, 1}, 640, 480},
      {"tall, portrait", {0, -80, 0, 1, 1, 80, 1, 1}, 300, 900},
      {"wide picture", {-5, -5, -5, 1, 5, 5, 5, 1}, 1600, 200},
  };
  for (const Case& c : cases) {
    const Framing f = frameModel(c.extents, 10, c.width, c.height);
    const Extents& e = c.extents;
    EXPECT_EQ(f.boxLow.x, static_cast<double>(e.xMin) - e.rMax) << c.what;
    EXPECT_EQ(f.boxHigh.z, static_cast<double>(e.zMax) + e.rMax) << c.what;
    EXPECT_DOUBLE_EQ(f.lookAt.y, (f.boxLow.y + f.boxHigh.y) / 2) << c.what;
    const auto [reach, inFront] = cornerReach(f);
    EXPECT_TRUE(inFront) << c.what;
    // Inside the picture, and not lost in the middle of it.
    EXPECT_LE(reach, 0.95) << c.what;
    EXPECT_GE(reach, 0.85) << c.what;
  }
}

TEST(Framing, NoAtomsOrAPointStillGiveACameraOutsideTheBox) {
  const Framing empty = frameModel(Extents{}, 0, 640, 480);
  EXPECT_EQ(empty.boxLow.x, -1);
  EXPECT_EQ(empty.boxHigh.z, 1);
  EXPECT_LE(cornerReach(empty).first, 0.95);

  const Framing point = frameModel(Extents{}, 3, 640, 480);  // atoms of radius 0 at 0
  const auto [reach, inFront] = cornerReach(point);
  EXPECT_TRUE(inFront);
  EXPECT_GT(std::sqrt(dot(point.camera, point.camera)), 0.5);
  EXPECT_EQ(reach, 0);
}

TEST(Options, ReadsTheSizeAndTheName) {
  struct Case {
    std::vector<const char*> args;
    std::string name;
    int width, height;
    bool help;
  };
  const std::vector<Case> cases{
      {{"caffeine"}, "caffeine", 640, 480, false},
      {{"--width", "800", "caffeine"}, "caffeine", 800, 480, false},
      {{"caffeine", "--height=200", "--width=1"}, "caffeine", 1, 200, false},
      {{"--", "-odd"}, "-odd", 640, 480, false},
      {{"-h"}, "", 640, 480, true},
      {{"--help", "x"}, "x", 640, 480, true},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parseSceneOptions(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(parsed.error, "") << c.args.front();
    EXPECT_EQ(parsed.options.name, c.name) << c.args.front();
    EXPECT_EQ(parsed.options.width, c.width) << c.args.front();
    EXPECT_EQ(parsed.options.height, c.height) << c.args.front();
    EXPECT_EQ(parsed.options.help, c.help) << c.args.front();
  }
}

TEST(Options, RefusesWhatItCannotUse) {
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases{
      {{}, "no NAME given"},
      {{"a", "b"}, "only one NAME may be given ('b' is a second)"},
      {{"--size", "a"}, "unknown option '--size'"},
      {{"-w", "a"}, "unknown option '-w'"},
      {{"a", "--width"}, "--width needs a value"},
      {{"--width=0", "a"}, "--width takes a whole number from 1 to 32767, not '0'"},
      {{"--height", "32768", "a"}, "--height takes a whole number from 1 to 32767, not '32768'"},
      {{"--height=12px", "a"}, "--height takes a whole number from 1 to 32767, not '12px'"},
      {{"--width=", "a"}, "--width takes a whole number from 1 to 32767, not ''"},
  };
  for (const auto& [args, error] : cases) {
    EXPECT_EQ(parseSceneOptions(static_cast<int>(args.size()), args.data()).error, error);
  }
}

}  // namespace
}  // namespace sg
