// The parts of sphergen-scene: colours, textures, framing and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
#include "scene/shared_textures.h"
#include "scene/vector3.h"
#include "scene/view_axes.h"

namespace sg {
namespace {

// Checks the building blocks of a scene separately, without running the program or POV-Ray. Colour
// tests reduce each colour to one 0xRRGGBB number with hex, which rounds each channel to a byte,
// so 0.5 becomes 127.5 and then 0x80. Texture tests classify type values in order into a table and
// read the choices, scene lines and notes made from it. View tests feed points through running
// moments into axes; framing tests take such axes, place a camera around spheres and project the
// spheres back to measure the picture they fill. The option tests go from argument lists to parsed
// values or exact error texts.
int hex(const Rgb& c) {
  const auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
  return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

TEST(Colours, AtomicNumbersGetTheirElementColours) {
  // The type value arrives as a float, and a whole number from 1 up to the last element selects
  // the element. The digit 5 passed with each case must have no effect here; it matters only for
  // values that name no element.
  const std::vector<std::tuple<float, const char*, int>> cases{
      {1, "H", 0xFFFFFF},    {6, "C", 0x909090},    {7, "N", 0x3050F8},   {8, "O", 0xFF0D0D},
      {16, "S", 0xFFFF30},   {15, "P", 0xFF8000},   {9, "F", 0x90E050},   {17, "Cl", 0x1FF01F},
      {12, "Mg", 0x228B22},  {26, "Fe", 0xE06633},  {79, "Au", 0xFFD123}, {109, "Mt", 0xEB0026},
      {110, "Ds", 0xED0024}, {118, "Og", 0xFC000F},
  };
  for (const auto& [value, symbol, rgb] : cases) {
    const TypeColour tc = typeColour(value, 5);
    EXPECT_EQ(tc.element, symbol) << value;
    EXPECT_EQ(hex(tc.colour), rgb) << value;
  }
}

// A model may hold every element; each is drawn in a colour of its own.
TEST(Colours, EveryElementHasAColourOfItsOwn) {
  // Colours are compared after rounding to bytes, so two elements whose channels differ by less
  // than a byte step would count as one and make the set smaller than kLastElement.
  std::set<int> distinct;
  std::set<std::string_view> symbols;
  for (int number = 1; number <= kLastElement; ++number) {
    const TypeColour tc = typeColour(static_cast<float>(number), 0);
    distinct.insert(hex(tc.colour));
    symbols.insert(tc.element);
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kLastElement));
  EXPECT_EQ(symbols.size(), static_cast<std::size_t>(kLastElement));
}

TEST(Colours, OtherValuesGetTheTextureDigitsPaletteColour) {
  // Each value misses being an atomic number in its own way: zero of either sign, a fraction, a
  // negative, just under 1, one past the last element, and far too large. A value must not be
  // rounded to its neighbour, so 0.999 is not hydrogen.
  for (const float value : {0.0F, -0.0F, 6.5F, -8.0F, 0.999F, 119.0F, 1e9F}) {
    const TypeColour tc = typeColour(value, 3);
    EXPECT_TRUE(tc.element.empty()) << value;
    EXPECT_EQ(hex(tc.colour), hex(paletteColour(3))) << value;
  }
  // The ten palette colours must differ among themselves, or two digits without elements would
  // look the same in the picture.
  std::set<int> distinct;
  for (int digit = 0; digit < 10; ++digit) distinct.insert(hex(paletteColour(digit)));
  EXPECT_EQ(distinct.size(), 10U);
}

// Slots are numbered from 1 in the order in which new values appear, so the order of the list
// matters. A repeated value adds an atom to its existing slot, and the value 0 goes to slot 0
// wherever it stands.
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
  // There is one choice for each digit 0 to 9. A slot above 9 goes to the digit its number begins
  // with, so slots 10 and 11 join slot 1, and the colour stays that of nitrogen, the type in slot
  // 1.
  const std::vector<TextureChoice> textures = chooseTextures(types);
  ASSERT_EQ(textures.size(), 10U);
  EXPECT_EQ(textures[1].slots, (std::vector<int>{1, 10, 11}));
  EXPECT_EQ(textures[1].colour.element, "N");
  EXPECT_EQ(textures[0].slots, (std::vector<int>{0}));
  EXPECT_EQ(hex(textures[0].colour.colour), hex(paletteColour(0)));
  EXPECT_EQ(textures[4].colour.element, "O");
  EXPECT_EQ(hex(textures[5].colour.colour), hex(paletteColour(5)));  // 50.5: no element

  // The model is given 13 atoms to match the 13 values classified above. Type 7 occurs twice among
  // them, which is why the expected line says 2 atoms for slot 1 and 1 atom for each slot that
  // shares its texture.
  SceneModel model;
  model.types = types;
  model.atoms = 13;
  const std::vector<std::string> lines =
      sceneLines(model, frameView(kFrontView, {}, 640, 480, false), "T.pov", "T.inc", {});
  const std::string molo1 =
      "// molo1: slot 1, type 7 (N), 2 atoms; shared by slot 10, type 16 (S), 1 atom; "
      "slot 11, type 15 (P), 1 atom";
  // The search needs an identical whole line, so a change in spacing, punctuation or the singular
  // and plural of "atom" fails the test.
  EXPECT_NE(std::find(lines.begin(), lines.end(), molo1), lines.end());
}

TEST(Textures, UnusedDigitsAndAFileWithoutTypeZeroHaveNoSlots) {
  // Types 6 and 8 take slots 1 and 2. Digit 0 stays empty because no value was 0, and digit 3
  // because no third type came; an empty digit still carries its palette colour.
  const std::vector<TextureChoice> textures = chooseTextures(tableOf({6, 8}));
  EXPECT_TRUE(textures[0].slots.empty());
  EXPECT_TRUE(textures[3].slots.empty());
  EXPECT_EQ(hex(textures[3].colour.colour), hex(paletteColour(3)));
}

// The centre moments of a cloud, as the scene gathers them while it reads the atoms.
CentreMoments momentsOf(const std::vector<Vector3>& points) {
  CentreMoments moments;
  for (const Vector3& p : points) addCentre(moments, p);
  return moments;
}

// 1 when the view is a rotation of the model's axes (orthonormal, across x up = toward).
double handedness(const ViewAxes& v) {
  EXPECT_NEAR(norm(v.across), 1, 1e-12);
  EXPECT_NEAR(norm(v.up), 1, 1e-12);
  EXPECT_NEAR(dot(v.across, v.up), 0, 1e-12);
  // With across and up of length 1 and at right angles, their cross product has length 1 too, so a
  // unit toward gives 1 only if it equals that product. A mirrored view gives -1.
  return dot(cross(v.across, v.up), v.toward);
}

void expectDirection(const Vector3& got, const Vector3& want, const char* what) {
  // Only the wanted vector is scaled to length 1, so cases may write a direction at any length
  // except zero, such as (0, 0, -2). The vector under test is compared as it is, which also fails
  // one that is not a unit vector.
  const Vector3 w = unit(want);
  EXPECT_NEAR(got.x, w.x, 1e-9) << what;
  EXPECT_NEAR(got.y, w.y, 1e-9) << what;
  EXPECT_NEAR(got.z, w.z, 1e-9) << what;
}

TEST(Moments, MatchTheTwoPassFormulaFarFromTheOrigin) {
  // Four points 10^4 from the origin: the running update keeps the small spread's digits.
  const CentreMoments m = momentsOf({{10000, 10000, -10000},
                                     {10001, 10000, -10000},
                                     {10000, 10002, -10000},
                                     {10001, 10002, -10001}});
  EXPECT_EQ(m.count, 4);
  EXPECT_NEAR(m.mean.x, 10000.5, 1e-9);
  // The comoments are plain sums, not divided by the count, in the order xx, yy, zz, xy, xz, yz.
  // For x the four deviations are -0.5 or 0.5, so the sum is 4 x 0.25 = 1.
  EXPECT_NEAR(m.comoments[0], 1.0, 1e-9);  // sum of (x - 10000.5)^2
  EXPECT_NEAR(m.comoments[1], 4.0, 1e-9);
  EXPECT_NEAR(m.comoments[2], 0.75, 1e-9);
  EXPECT_NEAR(m.comoments[3], 0, 1e-9);     // xy
  // The mean of z is -10000.25, so its deviations are 0.25 three times and -0.75 once. Multiplied
  // by the x deviations they give -0.125 + 0.125 - 0.125 - 0.375 = -0.5.
  EXPECT_NEAR(m.comoments[4], -0.5, 1e-9);  // xz
  EXPECT_NEAR(m.comoments[5], -1.0, 1e-9);  // yz
}

TEST(Eigen, DecomposesASymmetricMatrix) {
  // The matrix R diag(9, 4, 1) R^T for a rotation R about (1, 2, 2)/3 by 40 degrees has
  // R's columns as its eigenvectors.
  const double c = std::cos(0.6981317007977318), s = std::sin(0.6981317007977318);
  const Vector3 k{1.0 / 3, 2.0 / 3, 2.0 / 3};
  const auto rotate = [&](const Vector3& v) {
    // Rodrigues' rotation formula, which holds only for an axis of length 1: k is one, since 1/9 +
    // 4/9 + 4/9 = 1.
    return c * v + s * cross(k, v) + (1 - c) * dot(k, v) * k;
  };
  const std::array<Vector3, 3> r{rotate({1, 0, 0}), rotate({0, 1, 0}), rotate({0, 0, 1})};
  const std::array<double, 3> values{9, 4, 1};
  std::array<double, 6> m{};
  // Builds the matrix as the sum of each eigenvalue times the outer product of its eigenvector,
  // storing only the six distinct entries in the same order as the comoments.
  for (std::size_t i = 0; i < 3; ++i) {
    const Vector3& e = r[i];
    m[0] += values[i] * e.x * e.x;
    m[1] += values[i] * e.y * e.y;
    m[2] += values[i] * e.z * e.z;
    m[3] += values[i] * e.x * e.y;
    m[4] += values[i] * e.x * e.z;
    m[5] += values[i] * e.y * e.z;
  }
  const Eigen3 eigen = symmetricEigen(m);
  // The eigenvalues must come back largest first, each with its vector at the same index, because
  // orientation relies on the order of the spreads. A negated eigenvector is just as valid, hence
  // the absolute value of the dot product.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(eigen.values[i], values[i], 1e-12) << i;
    EXPECT_NEAR(std::abs(dot(eigen.vectors[i], r[i])), 1, 1e-12) << i;
  }
}

TEST(Orient, PutsTheLargestSpreadAcrossAndTheSmallestAlongTheLineOfSight) {
  // A box of points 8 long, 4 high and 1 deep, turned about z by 30 degrees and shifted.
  const double c = std::sqrt(3.0) / 2, s = 0.5;
  std::vector<Vector3> points;
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of the corner number choose the sign along each edge, giving all eight
    // corners. The sums of squares along the edges are 8 x 16 = 128, 8 x 4 = 32 and 8 x 0.25 = 2,
    // so the order of the spreads is clear.
    const double a = (corner & 1) ? 4 : -4, b = (corner & 2) ? 2 : -2,
                 d = (corner & 4) ? 0.5 : -0.5;
    points.push_back({5 + c * a - s * b, -3 + s * a + c * b, 7 + d});
  }
  const ViewAxes v = orientView(momentsOf(points));
  expectDirection(v.across, {c, s, 0}, "across");
  expectDirection(v.up, {-s, c, 0}, "up");
  expectDirection(v.toward, {0, 0, 1}, "toward");
  EXPECT_NEAR(handedness(v), 1, 1e-12);

  // The same cloud turned the other way round: the signs follow the fixed rule, not the
  // order of the points, and the frame stays right-handed.
  std::vector<Vector3> mirrored;
  // The box is centred on z = 7, so 14 - z exchanges its two faces: 7.5 becomes 6.5 and the
  // reverse. The set of points stays the same and only their order changes, so the view must not
  // change either.
  for (const Vector3& p : points) mirrored.push_back({p.x, p.y, 14 - p.z});
  std::reverse(mirrored.begin(), mirrored.end());
  const ViewAxes w = orientView(momentsOf(mirrored));
  expectDirection(w.across, v.across, "across, reversed");
  EXPECT_NEAR(handedness(w), 1, 1e-12);
}

TEST(Orient, DegenerateCloudsFollowTheModelsAxes) {
  struct Case {
    const char* what;
    std::vector<Vector3> points;
    Vector3 across, up, toward;
  };
  const double h = std::sqrt(0.5);
  // Equal or zero spreads leave the eigenvectors undetermined, so these cases fix which of the
  // model's axes is taken instead. The square in y = 2 shows how one choice leads to another:
  // toward is +y and across is +x, which forces up to be -z for a right-handed frame.
  const std::vector<Case> cases{
      {"no atoms", {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"one atom", {{3, 4, 5}}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"all at one point", {{3, 4, 5}, {3, 4, 5}, {3, 4, 5}}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"a line along z", {{0, 0, -2}, {0, 0, 0}, {0, 0, 5}}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {"a line along y", {{1, -2, 1}, {1, 3, 1}}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"a line x = -y", {{-1, 1, 0}, {2, -2, 0}}, {h, -h, 0}, {h, h, 0}, {0, 0, 1}},
      {"a square in the plane y = 2",
       {{0, 2, 0}, {1, 2, 0}, {0, 2, 1}, {1, 2, 1}},
       {1, 0, 0},
       {0, 0, -1},
       {0, 1, 0}},
      {"a plane, longer in z",
       {{0, 0, 0}, {1, 0, 0}, {0, 0, 3}, {1, 0, 3}},
       {0, 0, 1},
       {1, 0, 0},
       {0, 1, 0}},
      {"a ball's six points",
       {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
       {1, 0, 0},
       {0, 1, 0},
       {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const ViewAxes v = orientView(momentsOf(c.points));
    expectDirection(v.across, c.across, c.what);
    expectDirection(v.up, c.up, c.what);
    expectDirection(v.toward, c.toward, c.what);
    EXPECT_NEAR(handedness(v), 1, 1e-12) << c.what;
  }
}

TEST(Orient, ViewsFromADirectionKeepXToTheRight) {
  // Each case lists the direction to the viewer, then the expected across and up. Up is the
  // model's y where possible; seen along y that cannot be, so z takes its place, with the sign
  // that keeps x pointing right.
  const std::vector<std::tuple<Vector3, Vector3, Vector3>> cases{
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},    // the front view
      {{0, 0, -2}, {-1, 0, 0}, {0, 1, 0}},  // from behind
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   // from above
      {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},   // from below
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   // from the right
  };
  for (const auto& [from, across, up] : cases) {
    const ViewAxes v = viewFrom(from);
    expectDirection(v.toward, from, "toward");
    expectDirection(v.across, across, "across");
    expectDirection(v.up, up, "up");
    EXPECT_NEAR(handedness(v), 1, 1e-12);
  }
}

// How far the spheres reach into the picture, as POV-Ray's camera projects them: the
// largest |offset| / half-size of the picture over the spheres' outlines, across and up,
// for a picture of the given aspect ratio. The spheres are sampled on their outlines
// (each centre moved by its radius in the picture's directions and along the sight line).
struct Reach {
  double across = 0, up = 0;         // largest outward reach, 1 = the picture's edge
  double leftRight = 0, downUp = 0;  // the centre of the reach box, as a fraction of the edge
};

Reach reachOf(const Framing& f, const std::vector<std::pair<Vector3, double>>& spheres,
              double aspect) {
  // The picture must hold both directions, so the vertical tangent is turned into a horizontal one
  // through the aspect ratio and the larger wins. Dividing by kFill widens the view, which leaves
  // the margin that the tests measure.
  const double tanHalf = std::max(f.tanAcross, f.tanUp * aspect) / kFill;
  // The orthographic counterpart, as a height. A box 24.9 wide and 8.2 high at aspect 0.5 needs
  // 24.9 / 0.5 = 49.8 before the margin, so its width decides.
  const double window = std::max(f.height, f.width / aspect) / kFill;
  double lowA = 1e9, highA = -1e9, lowU = 1e9, highU = -1e9;
  for (const auto& [centre, r] : spheres) {
    for (int k = 0; k < 6; ++k) {
      // The four sideways points give the extent on the picture. The two along the line of sight
      // matter for perspective, where nearness to the camera enlarges the offset, and they also
      // show a sphere that reaches behind the camera.
      const Vector3 offsets[6] = {f.axes.across,    -1.0 * f.axes.across, f.axes.up,
                                  -1.0 * f.axes.up, f.axes.toward,        -1.0 * f.axes.toward};
      const Vector3 q = centre + r * offsets[k] - f.camera;
      // Toward points from the scene to the viewer, so a point in front of the camera has a
      // negative component along it, and the sign is turned to make depth positive.
      const double depth = -dot(q, f.axes.toward);
      EXPECT_GT(depth, 0) << "a sphere behind the camera";
      double a = dot(q, f.axes.across), u = dot(q, f.axes.up);
      if (f.orthographic) {
        a /= window * aspect / 2;
        u /= window / 2;
      } else {
        // In perspective the half-width of the visible area grows with depth, so each point is
        // divided by the size at its own depth; the half-height is the same value over the aspect
        // ratio.
        a /= tanHalf * depth;
        u /= tanHalf / aspect * depth;
      }
      lowA = std::min(lowA, a), highA = std::max(highA, a);
      lowU = std::min(lowU, u), highU = std::max(highU, u);
    }
  }
  // The low ends are negated so that reach to the left or down counts as positive and the further
  // side decides. The two midpoints are 0 when the margins on opposite sides are equal.
  return {std::max(-lowA, highA), std::max(-lowU, highU), (lowA + highA) / 2, (lowU + highU) / 2};
}

Framing framed(const std::vector<std::pair<Vector3, double>>& spheres, const ViewAxes& axes,
               int width, int height, bool orthographic) {
  // The framing code receives a walk over the spheres, not a container. Each call of the walk goes
  // through the whole list from its start, so it gives the same spheres however often it is run.
  return frameSpheres(axes, width, height, orthographic, [&spheres](const SphereVisit& visit) {
    for (const auto& [c, r] : spheres) visit(c, r);
  });
}

TEST(Framing, TheAtomsFillThePictureInItsTighterDirection) {
  const std::vector<std::pair<Vector3, double>> wide{
      {{-10, 0, 0}, 1.7}, {{12, 1, 2}, 1.2}, {{0, 3, -4}, 1.5}, {{5, -2, 0}, 1.7}};
  const std::vector<std::pair<Vector3, double>> tall{{{100, -30, 50}, 1}, {{100, 30, 50}, 1}};
  const ViewAxes turned = viewFrom({1, 1, 1});
  struct Case {
    const char* what;
    const std::vector<std::pair<Vector3, double>>& spheres;
    ViewAxes axes;
    int width, height;  // the size that places the camera
    double aspect;      // the aspect ratio that the picture is rendered at
  };
  // The cases rendered narrower or wider keep the camera placed for 640 x 480 but are measured at
  // another aspect ratio. They hold only if the framing carries both tangents, or both box sides,
  // so that the renderer can pick the deciding one.
  const std::vector<Case> cases{
      {"wide, front", wide, kFrontView, 640, 480, 640.0 / 480},
      {"wide, turned", wide, turned, 640, 480, 640.0 / 480},
      {"wide, rendered narrower", wide, kFrontView, 640, 480, 0.5},
      {"wide, rendered wider", wide, turned, 640, 480, 3},
      {"tall, portrait", tall, kFrontView, 300, 900, 1.0 / 3},
      {"tall, landscape", tall, kFrontView, 960, 400, 2.4},
  };
  for (const bool ortho : {false, true}) {
    for (const Case& c : cases) {
      const Framing f = framed(c.spheres, c.axes, c.width, c.height, ortho);
      const Reach reach = reachOf(f, c.spheres, c.aspect);
      const std::string what = std::string(c.what) + (ortho ? ", orthographic" : ", perspective");
      // Inside the picture, and reaching kFill of it in one direction.
      EXPECT_LE(reach.across, kFill + 1e-6) << what;
      EXPECT_LE(reach.up, kFill + 1e-6) << what;
      // The lower side has slack because, in perspective, a sphere's true outline lies slightly
      // outside the sampled points, so the measured reach may stay a little below kFill. Exceeding
      // kFill is held to 1e-6 above.
      EXPECT_NEAR(std::max(reach.across, reach.up), kFill, 0.03) << what;
      // Centred: exactly for the orthographic camera, within a few percent for perspective.
      EXPECT_NEAR(reach.leftRight, 0, ortho ? 1e-9 : 0.05) << what;
      EXPECT_NEAR(reach.downUp, 0, ortho ? 1e-9 : 0.05) << what;
    }
  }
}

// A view that may turn puts the box's longer side along the picture's longer one, turning
// about the line of sight only; a square picture, or a box that already fits, keeps it.
TEST(Framing, AViewThatMayTurnFitsTheBoxToThePicture) {
  const std::vector<std::pair<Vector3, double>> wide{{{-10, 0, 0}, 1}, {{10, 2, 0}, 1}};
  const std::vector<std::pair<Vector3, double>> tall{{{0, -10, 0}, 1}, {{2, 10, 0}, 1}};
  struct Case {
    const char* what;
    const std::vector<std::pair<Vector3, double>>& spheres;
    int width, height;
    ViewAxes axes;  // the view that the framing takes
  };
  // With radii the wide box is 22 by 4. For a portrait picture a quarter turn points the model's x
  // up and its y to the left; the tall box in landscape turns the opposite way. In every case
  // toward stays +z, so the same side of the model is seen.
  const std::vector<Case> cases{
      {"wide box, portrait", wide, 300, 600, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},
      {"tall box, landscape", tall, 600, 300, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}},
      {"wide box, landscape", wide, 600, 300, kFrontView},
      {"tall box, portrait", tall, 300, 600, kFrontView},
      {"wide box, square", wide, 400, 400, kFrontView},
  };
  for (const bool ortho : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (ortho ? ", orthographic" : "");
      // The last argument permits the turn. The helper framed leaves it out, so the other tests
      // keep exactly the axes they pass in.
      const Framing f = frameSpheres(
          kFrontView, c.width, c.height, ortho,
          [&c](const SphereVisit& visit) {
            for (const auto& [centre, r] : c.spheres) visit(centre, r);
          },
          true);
      SCOPED_TRACE(what);
      expectDirection(f.axes.across, c.axes.across, "across");
      expectDirection(f.axes.up, c.axes.up, "up");
      expectDirection(f.axes.toward, c.axes.toward, "toward");
      // The box measured in the turned view: its longer side along the picture's.
      if (c.width != c.height) {
        // Width and height must belong to the turned axes: the 22 by 4 box in a 300 x 600 picture
        // has to report the 4 as its width. A square picture has no longer side to compare with.
        EXPECT_EQ(f.width > f.height, c.width > c.height);
      }
      const Reach reach = reachOf(f, c.spheres, static_cast<double>(c.width) / c.height);
      EXPECT_LE(std::max(reach.across, reach.up), kFill + 1e-6) << what;
      EXPECT_NEAR(std::max(reach.across, reach.up), kFill, 0.03) << what;
    }
  }
}

TEST(Framing, NoAtomsOrAPointStillGiveAPictureAroundThem) {
  for (const bool ortho : {false, true}) {
    // With nothing to measure, the box falls back to kSmallestSide around the origin, so no later
    // division meets a size of zero and the camera still stands clear of the point it looks at.
    const Framing empty = frameView(kFrontView, {}, 640, 480, ortho);
    EXPECT_EQ(empty.width, kSmallestSide);
    EXPECT_EQ(empty.lookAt.z, 0);
    EXPECT_GT(empty.camera.z, 1);
    // Adding 1 for the orthographic camera leaves this check to the perspective one, which alone
    // needs an opening angle.
    EXPECT_GT(empty.tanAcross + (ortho ? 1 : 0), 0);  // a perspective angle above 0

    // Atoms of radius 0 at one point: a box of kSmallestSide around it.
    const Framing point = framed({{{3, 4, 5}, 0}, {{3, 4, 5}, 0}}, kFrontView, 640, 480, ortho);
    EXPECT_EQ(point.width, kSmallestSide);
    EXPECT_EQ(point.lookAt.x, 3);
    // The points lie at z = 5, so the camera must stand more than 1 in front of them even though
    // their box has no depth of its own.
    EXPECT_GT(point.camera.z, 6);
    if (!ortho) {
      EXPECT_GT(point.tanUp, 0.1);
    }
  }
}

TEST(Framing, TheCameraStandsOnTheViewersSideAndLooksAtTheCentre) {
  const ViewAxes from = viewFrom({-1, 2, 0.5});
  const Framing f = framed({{{1, 1, 1}, 1}, {{4, -2, 0}, 1}}, from, 800, 600, false);
  const Vector3 sight = unit(f.lookAt - f.camera);
  expectDirection(sight, -1.0 * from.toward, "line of sight");
  // The stored distance must agree with the two points, since both describe the same camera
  // position.
  EXPECT_NEAR(norm(f.lookAt - f.camera), f.distance, 1e-9);
}

TEST(WideFields, AreTheValuesThatTheIncludeFileWritesWithAPercentSign) {
  // A value is wide when its whole part needs more places than the field has before the point, and
  // a minus sign uses one. Coordinates have five places, so -9999.99 fits and -10000 does not; the
  // radius has three, so -100 is already too wide.
  const std::vector<std::pair<AtomRecord, bool>> cases{
      {{1.5F, -2.25F, 0, 1.7F, 6}, false},
      {{99999.99F, 0, 0, 1, 6}, false},  // #####.### holds 99999.990
      {{100000, 0, 0, 1, 6}, true},
      {{0, -9999.99F, 0, 1, 6}, false},  // the sign takes one of the five positions
      {{0, -10000, 0, 1, 6}, true},
      {{0, 0, 123456.7F, 1, 6}, true},
      {{0, 0, 0, 999.99F, 6}, false},  // ###.####
      {{0, 0, 0, 1000, 6}, true},
      {{0, 0, 0, -100, 6}, true},
  };
  for (const auto& [atom, wide] : cases) {
    EXPECT_EQ(hasWideField(atom), wide)
        << atom.x << " " << atom.y << " " << atom.z << " " << atom.radius;
  }
}
TEST(Options, ReadsEveryOption) {
  struct Case {
    std::vector<const char*> args;
    std::string name;
    int width, height;
  };
  // The list holds only the arguments after the program's name. A name may stand before or after
  // the options, a value may follow "=" or be the next argument, and after "--" even a word with a
  // leading dash is the name.
  const std::vector<Case> cases{
      {{"caffeine"}, "caffeine", 640, 480},
      {{"--width", "800", "caffeine"}, "caffeine", 800, 480},
      {{"caffeine", "--height=200", "--width=1"}, "caffeine", 1, 200},
      {{"--", "-odd"}, "-odd", 640, 480},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parseSceneOptions(static_cast<int>(c.args.size()), c.args.data());
    EXPECT_EQ(parsed.error, "") << c.args.front();
    EXPECT_EQ(parsed.options.name, c.name) << c.args.front();
    EXPECT_EQ(parsed.options.width, c.width) << c.args.front();
    EXPECT_EQ(parsed.options.height, c.height) << c.args.front();
  }
  const auto parse = [](std::vector<const char*> args) {
    const ParsedOptions parsed = parseSceneOptions(static_cast<int>(args.size()), args.data());
    EXPECT_EQ(parsed.error, "") << args.front();
    return parsed.options;
  };
  // A request for help or the version must parse without error although no name is given.
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_TRUE(parse({"--help", "x"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
  const SceneOptions all = parse({"--ortho", "--render", "--output=pic/s.pov", "--background",
                                  "0.5,1,0", "--view", "front", "x"});
  EXPECT_TRUE(all.orthographic && all.render);
  EXPECT_EQ(all.output, "pic/s.pov");
  EXPECT_EQ(hex(all.background), 0x80FF00);
  EXPECT_EQ(all.view, ViewChoice::Front);
  const SceneOptions plain = parse({"x"});
  EXPECT_FALSE(plain.orthographic || plain.render || plain.help || plain.version);
  EXPECT_EQ(plain.view, ViewChoice::Orient);
  EXPECT_EQ(hex(plain.background), 0x000000);
  EXPECT_EQ(hex(parse({"--background=white", "x"}).background), 0xFFFFFF);
  const SceneOptions from = parse({"--view=-1,0,2.5", "x"});
  EXPECT_EQ(from.view, ViewChoice::Direction);
  EXPECT_EQ(from.direction.x, -1);
  EXPECT_EQ(from.direction.z, 2.5);
  // When an option is repeated, the last one counts.
  EXPECT_EQ(parse({"--view=front", "--view", "orient", "x"}).view, ViewChoice::Orient);
}

TEST(Options, RefusesWhatItCannotUse) {
  // Each message must name the option and quote the value as typed. The table separates a missing
  // value ("--width" at the end) from an empty one ("--width="), and a list that is too short from
  // one with a number out of range or a trailing comma. A flag given a value, such as "--ortho=1",
  // is an unknown option.
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases{
      {{}, "no NAME given"},
      {{"a", "b"}, "only one NAME may be given ('b' is a second)"},
      {{"--sharpness", "a"}, "unknown option '--sharpness'"},
      {{"-w", "a"}, "unknown option '-w'"},
      {{"--ortho=1", "a"}, "unknown option '--ortho=1'"},
      {{"a", "--width"}, "--width needs a value"},
      {{"--width=0", "a"}, "--width takes a whole number from 1 to 32767, not '0'"},
      {{"--height", "32768", "a"}, "--height takes a whole number from 1 to 32767, not '32768'"},
      {{"--height=12px", "a"}, "--height takes a whole number from 1 to 32767, not '12px'"},
      {{"--width=", "a"}, "--width takes a whole number from 1 to 32767, not ''"},
      {{"--output=", "a"}, "--output takes a file name, not ''"},
      {{"--background", "grey", "a"},
       "--background takes black, white, transparent or r,g,b with each from 0 to 1, not 'grey'"},
      {{"--background=1,1,2", "a"},
       "--background takes black, white, transparent or r,g,b with each from 0 to 1, not '1,1,2'"},
      {{"--background=1,1", "a"},
       "--background takes black, white, transparent or r,g,b with each from 0 to 1, not '1,1'"},
      {{"--view=side", "a"},
       "--view takes orient, front or a direction x,y,z that is not 0,0,0, not 'side'"},
      {{"--view=0,0,0", "a"},
       "--view takes orient, front or a direction x,y,z that is not 0,0,0, not '0,0,0'"},
      {{"--view=1,2,3,", "a"},
       "--view takes orient, front or a direction x,y,z that is not 0,0,0, not '1,2,3,'"},
  };
  for (const auto& [args, error] : cases) {
    // For the empty case data() may be a null pointer, so the parser must go by the count and read
    // nothing when it is 0.
    EXPECT_EQ(parseSceneOptions(static_cast<int>(args.size()), args.data()).error, error);
  }
}

// The note on standard error of the slots that show as one texture.
TEST(SharedTextures, NameTheSlotsThatLookAlike) {
  // Five types fill slots 1 to 5, each with a digit of its own, so there is nothing to report.
  EXPECT_TRUE(sharedTextureNotes(tableOf({6, 7, 8, 1, 16})).empty());
  // Twelve types put 17, 35 and 11 in slots 10 to 12, whose numbers all begin with 1. They are
  // reported together in one line, under the first slot's colour.
  EXPECT_EQ(sharedTextureNotes(tableOf({6, 7, 8, 16, 15, 26, 30, 29, 12, 17, 35, 11})),
            (std::vector<std::string>{
                "slots 10 (Cl), 11 (Br) and 12 (Na) show as molo1, in the colour of slot 1 (C)"}));
  // Twenty types: molo1 and molo2 are both shared; a type value that is no atomic number
  // is named by its value.
  std::vector<float> twenty;
  // Values 1 to 19 land in the slots of the same number, so slots 10 to 19 share molo1. The value
  // 2.5 then opens slot 20, which begins with 2 and is reported in a second line, in the singular.
  for (int i = 1; i <= 19; ++i) twenty.push_back(static_cast<float>(i));
  twenty.push_back(2.5F);
  EXPECT_EQ(sharedTextureNotes(tableOf(twenty)),
            (std::vector<std::string>{
                "slots 10 (Ne), 11 (Na), 12 (Mg), 13 (Al), 14 (Si), 15 (P), 16 (S), 17 (Cl), "
                "18 (Ar) and 19 (K) show as molo1, in the colour of slot 1 (H)",
                "slot 20 (type 2.5) shows as molo2, in the colour of slot 2 (He)"}));
}

}  // namespace
}  // namespace sg
