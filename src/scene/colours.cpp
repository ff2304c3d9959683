#include "scene/colours.h"

#include <array>
#include <cstdint>

namespace sg {

namespace {

struct Element {
  std::string_view symbol;
  std::uint32_t rgb;  // 0xRRGGBB
};

// Atomic numbers 1 to 118 in order, each a colour of its own. The colours of 1 to 109 are
// Jmol's CPK colours, the ones molecular viewers commonly use for space-filling models,
// with one change: magnesium is dark green (0x228B22) instead of Jmol's bright green
// 0x8AFF00, which cannot be told from fluorine's and chlorine's, which share structures
// with it. Jmol's scheme ends at meitnerium; the superheavy elements 110 to 118 take the
// red shades that go on from it in Open Babel's element table (OBElements::GetRGB, whose
// scheme follows Jmol's), each one a little lighter than the last.
constexpr std::array<Element, kLastElement> kElements{{
    {"H", 0xFFFFFF},  {"He", 0xD9FFFF}, {"Li", 0xCC80FF}, {"Be", 0xC2FF00}, {"B", 0xFFB5B5},
    {"C", 0x909090},  {"N", 0x3050F8},  {"O", 0xFF0D0D},  {"F", 0x90E050},  {"Ne", 0xB3E3F5},
    {"Na", 0xAB5CF2}, {"Mg", 0x228B22}, {"Al", 0xBFA6A6}, {"Si", 0xF0C8A0}, {"P", 0xFF8000},
    {"S", 0xFFFF30},  {"Cl", 0x1FF01F}, {"Ar", 0x80D1E3}, {"K", 0x8F40D4},  {"Ca", 0x3DFF00},
    {"Sc", 0xE6E6E6}, {"Ti", 0xBFC2C7}, {"V", 0xA6A6AB},  {"Cr", 0x8A99C7}, {"Mn", 0x9C7AC7},
    {"Fe", 0xE06633}, {"Co", 0xF090A0}, {"Ni", 0x50D050}, {"Cu", 0xC88033}, {"Zn", 0x7D80B0},
    {"Ga", 0xC28F8F}, {"Ge", 0x668F8F}, {"As", 0xBD80E3}, {"Se", 0xFFA100}, {"Br", 0xA62929},
    {"Kr", 0x5CB8D1}, {"Rb", 0x702EB0}, {"Sr", 0x00FF00}, {"Y", 0x94FFFF},  {"Zr", 0x94E0E0},
    {"Nb", 0x73C2C9}, {"Mo", 0x54B5B5}, {"Tc", 0x3B9E9E}, {"Ru", 0x248F8F}, {"Rh", 0x0A7D8C},
    {"Pd", 0x006985}, {"Ag", 0xC0C0C0}, {"Cd", 0xFFD98F}, {"In", 0xA67573}, {"Sn", 0x668080},
    {"Sb", 0x9E63B5}, {"Te", 0xD47A00}, {"I", 0x940094},  {"Xe", 0x429EB0}, {"Cs", 0x57178F},
    {"Ba", 0x00C900}, {"La", 0x70D4FF}, {"Ce", 0xFFFFC7}, {"Pr", 0xD9FFC7}, {"Nd", 0xC7FFC7},
    {"Pm", 0xA3FFC7}, {"Sm", 0x8FFFC7}, {"Eu", 0x61FFC7}, {"Gd", 0x45FFC7}, {"Tb", 0x30FFC7},
    {"Dy", 0x1FFFC7}, {"Ho", 0x00FF9C}, {"Er", 0x00E675}, {"Tm", 0x00D452}, {"Yb", 0x00BF38},
    {"Lu", 0x00AB24}, {"Hf", 0x4DC2FF}, {"Ta", 0x4DA6FF}, {"W", 0x2194D6},  {"Re", 0x267DAB},
    {"Os", 0x266696}, {"Ir", 0x175487}, {"Pt", 0xD0D0E0}, {"Au", 0xFFD123}, {"Hg", 0xB8B8D0},
    {"Tl", 0xA6544D}, {"Pb", 0x575961}, {"Bi", 0x9E4FB5}, {"Po", 0xAB5C00}, {"At", 0x754F45},
    {"Rn", 0x428296}, {"Fr", 0x420066}, {"Ra", 0x007D00}, {"Ac", 0x70ABFA}, {"Th", 0x00BAFF},
    {"Pa", 0x00A1FF}, {"U", 0x008FFF},  {"Np", 0x0080FF}, {"Pu", 0x006BFF}, {"Am", 0x545CF2},
    {"Cm", 0x785CE3}, {"Bk", 0x8A4FE3}, {"Cf", 0xA136D4}, {"Es", 0xB31FD4}, {"Fm", 0xB31FBA},
    {"Md", 0xB30DA6}, {"No", 0xBD0D87}, {"Lr", 0xC70066}, {"Rf", 0xCC0059}, {"Db", 0xD1004F},
    {"Sg", 0xD90045}, {"Bh", 0xE00038}, {"Hs", 0xE6002E}, {"Mt", 0xEB0026}, {"Ds", 0xED0024},
    {"Rg", 0xF00021}, {"Cn", 0xF2001F}, {"Nh", 0xF5001C}, {"Fl", 0xF7001A}, {"Mc", 0xFA0017},
    {"Lv", 0xFC0014}, {"Ts", 0xFC0012}, {"Og", 0xFC000F},
}};

// One colour per texture digit for type values that are no atomic number: ten hues that
// are easy to tell apart. Digit 0 (type value 0, an atom without a type) is orchid.
constexpr std::array<std::uint32_t, 10> kPalette{
    0xDA59BF, 0x1F77B4, 0xFF7F0E, 0x2CA02C, 0xD62728,
    0x9467BD, 0x8C564B, 0xE377C2, 0xBCBD22, 0x17BECF,
};

Rgb fromHex(std::uint32_t rgb) {
  return Rgb{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

}  // namespace

int atomicNumber(float typeValue) {
  // The comparisons come first, so the conversion to int only sees values in range.
  if (!(typeValue >= 1.0F && typeValue <= static_cast<float>(kLastElement))) return 0;
  const int whole = static_cast<int>(typeValue);
  return static_cast<float>(whole) == typeValue ? whole : 0;
}

Rgb paletteColour(int textureDigit) {
  return fromHex(kPalette[static_cast<std::size_t>(textureDigit) % kPalette.size()]);
}

TypeColour typeColour(float typeValue, int textureDigit) {
  const int number = atomicNumber(typeValue);
  if (number == 0) return TypeColour{paletteColour(textureDigit), {}};
  const Element& element = kElements[static_cast<std::size_t>(number - 1)];
  return TypeColour{fromHex(element.rgb), element.symbol};
}

}  // namespace sg
