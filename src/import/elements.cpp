#include "import/elements.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <gemmi/elem.hpp>
#include <gemmi/resinfo.hpp>

#include "import/decimal_text.h"

namespace sg {

std::string radiusText(int atomicNumber) {
  const gemmi::Element element(atomicNumber);
  // The table holds each radius with two decimals, as floats: printed to two decimals they
  // give the table's own text back, which is then divided by 10 in decimal.
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(element.vdw_r()));
  const std::optional<std::string> tenth = shiftedText(text, -1, 3);
  return tenth ? *tenth : std::string("0");
}

std::string elementSymbol(int atomicNumber) { return gemmi::Element(atomicNumber).name(); }

namespace {

enum class Told { VirtualSite, Element, FirstLetter };

// The names that the general rules would read wrongly or not at all. A row matches a name
// by its letters up to the first digit, in upper case (empty: any name), in a residue of
// its name (empty: any residue).
struct NameRule {
  std::string_view letters;
  std::string_view residue;
  Told told;
  int atomicNumber = 0;  // for Told::Element
};

constexpr std::array kNameRules{
    // Massless sites: TIP4P/TIP5P's M, M1, M2 and GROMACS' MW, lone pairs, extra points,
    // dummy atoms.
    NameRule{"M", "", Told::VirtualSite},
    NameRule{"MW", "", Told::VirtualSite},
    NameRule{"LP", "", Told::VirtualSite},
    NameRule{"EP", "", Told::VirtualSite},
    NameRule{"DU", "", Told::VirtualSite},
    NameRule{"X", "", Told::VirtualSite},
    NameRule{"*", "", Told::VirtualSite},
    // A pseudo-atom: a point that marks a place, no atom.
    NameRule{"Q", "", Told::VirtualSite},
    // United atoms: the methyl group of GROMOS's methanol (Me1).
    NameRule{"ME", "", Told::Element, 6},
    // Selenomethionine's selenium, in a residue whose other atoms go by their first letter.
    NameRule{"SE", "MSE", Told::Element, 34},
    // AMBER's and CHARMM's residues that gemmi does not tabulate as amino acids or water:
    // caps, protonation states, disulfide cysteine, water.
    NameRule{"", "ACE", Told::FirstLetter},
    NameRule{"", "NME", Told::FirstLetter},
    NameRule{"", "NHE", Told::FirstLetter},
    NameRule{"", "HID", Told::FirstLetter},
    NameRule{"", "HIE", Told::FirstLetter},
    NameRule{"", "HIP", Told::FirstLetter},
    NameRule{"", "HSD", Told::FirstLetter},
    NameRule{"", "HSE", Told::FirstLetter},
    NameRule{"", "HSP", Told::FirstLetter},
    NameRule{"", "CYX", Told::FirstLetter},
    NameRule{"", "CYM", Told::FirstLetter},
    NameRule{"", "LYN", Told::FirstLetter},
    NameRule{"", "ASH", Told::FirstLetter},
    NameRule{"", "GLH", Told::FirstLetter},
    NameRule{"", "SOL", Told::FirstLetter},
    NameRule{"", "TIP3", Told::FirstLetter},
};

std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

NamedElement element(gemmi::El el) {
  if (el == gemmi::El::X) return {};
  return {gemmi::Element(el).atomic_number(), false};
}

NamedElement firstLetter(char letter) {
  return element(gemmi::impl::find_single_letter_element(
      static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))));
}

// The letters up to the first digit or sign, in upper case; "*" for a name of stars.
std::string lettersOf(std::string_view name) {
  if (name.front() == '*') return "*";
  std::size_t end = 0;
  while (end < name.size() && std::isalpha(static_cast<unsigned char>(name[end]))) ++end;
  return upperCase(name.substr(0, end));
}

const NameRule* ruleFor(const std::string& letters, const std::string& residue) {
  for (const NameRule& rule : kNameRules) {
    if (!rule.letters.empty() && rule.letters != letters) continue;
    if (!rule.residue.empty() && rule.residue != residue) continue;
    return &rule;
  }
  return nullptr;
}

}  // namespace

NamedElement elementFromName(std::string_view name, std::string_view residue, bool padded) {
  name = trimmed(name);
  bool digitsBefore = false;
  while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.front()))) {
    name.remove_prefix(1);
    digitsBefore = true;
  }
  if (name.empty()) return {};
  const std::string letters = lettersOf(name);
  if (letters.empty()) return {};
  const std::string residueName = upperCase(trimmed(residue));
  if (const NameRule* rule = ruleFor(letters, residueName)) {
    switch (rule->told) {
      case Told::VirtualSite:
        return {0, true};
      case Told::Element:
        return {rule->atomicNumber, false};
      case Told::FirstLetter:
        return firstLetter(letters.front());
    }
  }
  if (!residueName.empty()) {
    const gemmi::ResidueInfo info = gemmi::find_tabulated_residue(residueName);
    if (info.is_amino_acid() || info.is_nucleic_acid() || info.is_water()) {
      return firstLetter(letters.front());
    }
    if (letters == residueName && letters.size() <= 2) {
      const NamedElement ion = element(gemmi::find_element(letters.c_str()));
      if (ion.atomicNumber != 0) return ion;
    }
  }
  if (padded || digitsBefore) return firstLetter(letters.front());
  if (name.size() == 4 && letters.front() == 'H') return firstLetter('H');
  if (letters.size() >= 2) {
    const char pair[3] = {letters[0], letters[1], '\0'};
    const NamedElement two = element(gemmi::find_element(pair));
    if (two.atomicNumber != 0) return two;
  }
  return firstLetter(letters.front());
}

NamedElement elementFromSymbol(std::string_view symbol) {
  symbol = trimmed(symbol);
  if (symbol.empty()) return {};
  const std::string letters = lettersOf(symbol);
  if (letters.empty()) return {};
  if (const NameRule* rule = ruleFor(letters, "")) {
    if (rule->told == Told::VirtualSite && rule->residue.empty()) return {0, true};
  }
  if (letters.size() > 2) return {};
  return element(gemmi::find_element(letters.c_str()));
}

}  // namespace sg
