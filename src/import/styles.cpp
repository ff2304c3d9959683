/*
 * Holds the styles and colour schemes: it parses their names, lists them for messages, and gives
 * radii and colours. Colours are numbers of the form 0xRRGGBB, which serve as type values in the
 * atom lines, so groups that should stay apart need different colours. For the B-factor ramp,
 * rampStep turns a value into a step and rampColour turns the step into a colour.
 */
#include "import/styles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <gemmi/elem.hpp>
#include <utility>

namespace sg {

namespace {

struct NamedColour {
  std::string_view name;
  std::uint32_t rgb;
};

// The colours that --colour names. No black: a type value of 0 is the converter's atom
// without a type.
constexpr std::array<NamedColour, 12> kNamedColours{{
    {"white", 0xFFFFFF},
    {"grey", 0x909090},
    {"red", 0xE41A1C},
    {"orange", 0xFF8000},
    {"yellow", 0xFFD92F},
    {"green", 0x33A02C},
    {"cyan", 0x00C8DC},
    {"blue", 0x1F5FD0},
    {"purple", 0x7B3FBF},
    {"magenta", 0xD53EB0},
    {"pink", 0xF7A1C4},
    {"brown", 0x8C564B},
}};

// The colours of the first twelve chains, by order; chainColour computes the later ones.
constexpr std::array<std::uint32_t, 12> kChainColours{
    0x33A02C, 0x1F78B4, 0xE31A1C, 0xFF7F00, 0x6A3D9A, 0xB2DF8A,
    0xA6CEE3, 0xFB9A99, 0xFDBF6F, 0xCAB2D6, 0xFFFF99, 0xB15928,
};

// Packs parts from 0 to 1 into 0xRRGGBB. Values outside are clamped, since a part above 255 would
// spill into its neighbour; 0.2 becomes 51, or 0x33.
std::uint32_t fromUnit(double red, double green, double blue) {
  const auto byte = [](double v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return byte(red) << 16 | byte(green) << 8 | byte(blue);
}

// A bright colour of hue `hue` (in turns, 0 to 1).
std::uint32_t hueColour(double hue) {
  // floor drops whole turns, and h then runs through six sectors. In each, one channel is full,
  // one is at kLow and `mid` rises or falls between them. Hue 0.25 gives h = 1.5, x = 0.5 and mid
  // = 0.6, so case 1 returns 0x99FF33.
  const double h = 6 * (hue - std::floor(hue));
  const double x = 1 - std::abs(std::fmod(h, 2.0) - 1);
  constexpr double kLow = 0.2;
  const double mid = kLow + (1 - kLow) * x;
  switch (static_cast<int>(h)) {
    case 0:
      return fromUnit(1, mid, kLow);
    case 1:
      return fromUnit(mid, 1, kLow);
    case 2:
      return fromUnit(kLow, 1, mid);
    case 3:
      return fromUnit(kLow, mid, 1);
    case 4:
      return fromUnit(mid, kLow, 1);
    default:
      return fromUnit(1, kLow, mid);
  }
}

bool among(std::string_view name, std::initializer_list<std::string_view> names) {
  for (const std::string_view one : names) {
    if (one == name) return true;
  }
  return false;
}

}  // namespace

std::optional<Style> parseStyle(std::string_view text) {
  if (text == "spacefill") return Style::Spacefill;
  if (text == "ball-and-stick") return Style::BallAndStick;
  if (text == "sticks") return Style::Sticks;
  return std::nullopt;
}

std::string_view styleName(Style style) {
  switch (style) {
    case Style::BallAndStick:
      return "ball-and-stick";
    case Style::Sticks:
      return "sticks";
    case Style::Spacefill:
      break;
  }
  return "spacefill";
}

std::string_view stylesAllowed() { return "spacefill, ball-and-stick or sticks"; }

std::optional<ColourChoice> parseColour(std::string_view text) {
  const std::string name(text);
  // The scheme words carry no colour of their own, hence the 0; just the Named scheme uses rgb.
  if (text == "element") return ColourChoice{ColourScheme::Element, 0, name};
  if (text == "chain") return ColourChoice{ColourScheme::Chain, 0, name};
  if (text == "residue") return ColourChoice{ColourScheme::Residue, 0, name};
  if (text == "bfactor") return ColourChoice{ColourScheme::Bfactor, 0, name};
  for (const NamedColour& colour : kNamedColours) {
    if (colour.name == text) return ColourChoice{ColourScheme::Named, colour.rgb, name};
  }
  return std::nullopt;
}

std::string coloursAllowed() {
  std::string text = "element, chain, residue, bfactor or one colour of ";
  // Built from the table, so a colour added there shows up in the message too.
  for (std::size_t i = 0; i < kNamedColours.size(); ++i) {
    if (i > 0) text += i + 1 == kNamedColours.size() ? " and " : ", ";
    text += kNamedColours[i].name;
  }
  return text;
}

std::string ballRadiusText(Style style, int atomicNumber) {
  const double vdw = static_cast<double>(gemmi::Element(atomicNumber).vdw_r());
  // Sticks give every element one radius, the same as bondRadius returns, so that atoms and
  // cylinders join without a step.
  const double radius = style == Style::Sticks ? kStickRadius : kBallScale * vdw;
  // The data file holds the radius / 10; four decimals keep the radius to 0.001 angstrom.
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", radius / 10);
  return text;
}

double bondRadius(Style style) { return style == Style::Sticks ? kStickRadius : kBondRadius; }

std::uint32_t chainColour(std::size_t order) {
  if (order < kChainColours.size()) return kChainColours[order];
  // The golden angle spreads any number of hues evenly over the circle.
  constexpr double kGoldenTurn = 0.381966011250105;
  // Counting starts again at 0 after the table: order 12 has hue 0, which is 0xFF3333, and order
  // 13 lies 0.382 of a turn further.
  return hueColour(static_cast<double>(order - kChainColours.size()) * kGoldenTurn);
}

// Names must match exactly, in upper case; an unlisted or empty name is "other". No name stands in
// two lists, so the order of the tests does not matter. Each kind needs its own colour, because
// AtomLineMaker tells the kinds apart by it.
ResidueKind residueKind(std::string_view name) {
  if (among(name, {"ALA", "VAL", "LEU", "ILE", "MET", "PHE", "TRP", "PRO", "GLY", "MSE"})) {
    return {"nonpolar amino acid", 0xC8C8C8};
  }
  if (among(name, {"SER", "THR", "ASN", "GLN", "TYR", "CYS"})) {
    return {"polar amino acid", 0x33B04A};
  }
  if (among(name, {"ASP", "GLU"})) return {"acidic amino acid", 0xE6281E};
  if (among(name, {"LYS", "ARG", "HIS"})) return {"basic amino acid", 0x2850E6};
  if (among(name, {"A", "C", "G", "U", "T", "I", "DA", "DC", "DG", "DT", "DU", "DI"})) {
    return {"nucleotide", 0xFF9A1E};
  }
  if (among(name, {"HOH", "DOD", "WAT", "H2O"})) return {"water", 0x8CD2FF};
  return {"other", 0xC864C8};
}

std::uint32_t rampColour(int step) {
  // A step outside the ramp takes the colour of the nearer end.
  const double t = static_cast<double>(std::clamp(step, 0, kRampSteps - 1)) / (kRampSteps - 1);
  // Blue (0.13, 0.3, 0.9) to white below the middle, white to red (0.9, 0.1, 0.1) above.
  if (t <= 0.5) {
    // u runs from 0 to 1 within each half, and both halves give white at the middle, so the ramp
    // has no jump there. A quarter of the way up, u is 0.5 and the colour 0x90A6F2.
    const double u = t / 0.5;
    return fromUnit(0.13 + 0.87 * u, 0.3 + 0.7 * u, 0.9 + 0.1 * u);
  }
  const double u = (t - 0.5) / 0.5;
  return fromUnit(1 - 0.1 * u, 1 - 0.9 * u, 1 - 0.9 * u);
}

int rampStep(double value, double lowest, double highest) {
  // Equal ends would divide by zero; the middle step is taken instead.
  if (!(highest > lowest)) return kRampSteps / 2;
  const double t = (value - lowest) / (highest - lowest);
  // Rounds to the nearest step, which stepLabel's ranges rely on. Values beyond the range go to
  // the end steps.
  return static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (kRampSteps - 1)));
}

// In decimal: the first chain's 0x33A02C becomes "3383340", and carbon coloured by element is "6".
std::string colourTypeText(std::uint32_t rgb) { return std::to_string(rgb); }

}  // namespace sg
