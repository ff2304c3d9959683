// How a picture shows the atoms: the style (space-filling spheres, balls and sticks, or
// sticks alone) and the colour scheme (by element, chain, residue kind, B-factor, or one
// colour), which the importer writes into the data file and the file of bonds beside it.
//
// The balls are the converter's spheres with the importer's radii: the van der Waals
// radius for spacefill, kBallScale of it for ball-and-stick, kStickRadius for sticks. The
// bonds are cylinders of kStickRadius (ball-and-stick kBondRadius), in NAME.bonds.inc.
//
// A colour scheme other than by element makes each group of atoms a type of its own whose
// value is its colour, 65536 * red + 256 * green + blue (0 to 255 each); the data file's
// header says so on its colours line, from which sphergen-scene takes the textures'
// colours.
//
//   parseStyle("sticks")             -> Style::Sticks
//   parseColour("chain")             -> {ColourScheme::Chain}
//   parseColour("orange")            -> {ColourScheme::Named, 0xFF8000}
//   ballRadiusText(Style::Sticks, 6) -> "0.02" (0.2 angstrom, /10 as the data file holds it)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

// The data file's header lines that name the colour scheme (where its types are colours)
// and the bonds' file, which sphergen-scene reads.
constexpr std::string_view kColoursLine = "colours: ";
constexpr std::string_view kBondsLine = "bonds: ";

enum class Style { Spacefill, BallAndStick, Sticks };

constexpr double kBallScale = 0.3;
constexpr double kBondRadius = 0.15;
constexpr double kStickRadius = 0.2;

std::optional<Style> parseStyle(std::string_view text);
std::string_view styleName(Style style);
// "spacefill, ball-and-stick or sticks", for a message.
std::string_view stylesAllowed();

enum class ColourScheme { Element, Chain, Residue, Bfactor, Named };

struct ColourChoice {
  ColourScheme scheme = ColourScheme::Element;
  std::uint32_t rgb = 0;  // for ColourScheme::Named
  std::string name;       // the scheme's or the colour's name, as given
};

std::optional<ColourChoice> parseColour(std::string_view text);
// "element, chain, residue, bfactor or one of red, green, ...", for a message.
std::string coloursAllowed();

// The data file's radius field (the radius in angstrom / 10) of an element's atom.
std::string ballRadiusText(Style style, int atomicNumber);

// The radius of the bonds' cylinders, in angstrom.
double bondRadius(Style style);

// The colour of the `order`th chain (from 0) in the order of the chains' first atoms:
// twelve colours that are easy to tell apart, then hues a golden angle apart.
std::uint32_t chainColour(std::size_t order);

// The colour of a residue by its kind: amino acids nonpolar, polar, acidic or basic,
// nucleotides, water, and everything else; with the kind's name for messages.
struct ResidueKind {
  std::string_view name;
  std::uint32_t rgb;
};
ResidueKind residueKind(std::string_view residueName);

// The blue-white-red ramp at `t` from 0 (blue) to 1 (red), in kRampSteps steps: B-factors
// are grouped into the steps, so that they take a handful of textures.
constexpr int kRampSteps = 9;
std::uint32_t rampColour(int step);
int rampStep(double value, double lowest, double highest);

// The type value of a colour: the data file's text of 65536 * red + 256 * green + blue.
std::string colourTypeText(std::uint32_t rgb);

}  // namespace sg
