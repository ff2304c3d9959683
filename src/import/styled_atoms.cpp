/*
 * Turns kept atoms into data file lines and their bonds into a POV-Ray include file. AtomLineMaker
 * takes the atoms one by one, gives each a type by the colour scheme and adds its line to the body
 * of that type's part; finish hands the result over once. For the B-factor ramp, bfactorRange must
 * run over the atoms before the maker is built. keptBonds turns pairs of atom ids into positions
 * in the atom list, and bondsText uses these to look up both coordinates and type values.
 */
#include "import/styled_atoms.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "import/dat_file.h"
#include "import/elements.h"
#include "import/parts.h"

namespace sg {

namespace {

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The B-factors that ramp step `step` stands for, from `lowest` to `highest`.
std::string stepLabel(int step, double lowest, double highest) {
  // With no spread there is one step, and a width of 0 would say nothing.
  if (!(highest > lowest)) return "B " + fixed(lowest, 2);
  const double width = (highest - lowest) / (kRampSteps - 1);
  // rampStep rounds to the nearest step, so a step reaches half a width to each side, and the end
  // steps are cut at the range. With lowest 10 and width 2, step 0 covers 10 to 11 and step 1
  // covers 11 to 13.
  const double from = std::max(lowest, lowest + (step - 0.5) * width);
  const double to = std::min(highest, lowest + (step + 0.5) * width);
  return "B " + fixed(from, 2) + " to " + fixed(to, 2);
}

// The angstrom of a coordinate in hundredths, as the data file writes it.
double angstrom(const std::string& hundredths) {
  // "504" gives 5.04; text that does not parse leaves the 0.
  double value = 0;
  std::from_chars(hundredths.data(), hundredths.data() + hundredths.size(), value);
  return value / 100;
}

std::string point(const KeptAtom& atom) {
  return "<" + fixed(angstrom(atom.x), 3) + ", " + fixed(angstrom(atom.y), 3) + ", " +
         fixed(angstrom(atom.z), 3) + ">";
}

}  // namespace

bool linesWaitForAllAtoms(const ImportOptions& options) {
  return options.colour.scheme == ColourScheme::Bfactor;
}

std::pair<double, double> bfactorRange(const std::vector<KeptAtom>& atoms) {
  // Stays 0 to 0 when there are no atoms.
  std::pair<double, double> range;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (!atoms[i].hasBfactor) {
      throw ImportError{0,
                        "--colour bfactor: the file gives no B-factors (only PDB and mmCIF "
                        "files do)"};
    }
    // The first atom sets both ends; starting from 0 would stretch a range such as 12 to 40 down
    // to 0.
    range.first = i == 0 ? atoms[i].bfactor : std::min(range.first, atoms[i].bfactor);
    range.second = i == 0 ? atoms[i].bfactor : std::max(range.second, atoms[i].bfactor);
  }
  return range;
}

AtomLineMaker::AtomLineMaker(const ImportOptions& options, std::pair<double, double> range)
    : options_(&options), range_(range) {
  // The first body exists even without atoms, matching partCount(0), which is 1. The maker keeps
  // only a pointer to the options, so they must outlive it.
  lines_.bodies.emplace_back();
}

AtomLineMaker::Type AtomLineMaker::typeOf(const KeptAtom& atom) {
  switch (options_->colour.scheme) {
    case ColourScheme::Element:
      return {static_cast<std::uint32_t>(atom.atomicNumber), {}};
    case ColourScheme::Chain: {
      // A new chain gets the number of chains met so far, a known one keeps its own. Colours thus
      // follow the order of first atoms.
      const std::size_t order = chains_.emplace(atom.group, chains_.size()).first->second;
      return {chainColour(order), "chain " + (atom.group.empty() ? std::string("-") : atom.group)};
    }
    case ColourScheme::Residue: {
      const ResidueKind kind = residueKind(atom.group);
      return {kind.rgb, std::string(kind.name)};
    }
    case ColourScheme::Bfactor: {
      const int step = rampStep(atom.bfactor, range_.first, range_.second);
      return {rampColour(step), stepLabel(step, range_.first, range_.second)};
    }
    case ColourScheme::Named:
      break;
  }
  return {options_->colour.rgb, options_->colour.name};
}

void AtomLineMaker::add(const KeptAtom& atom) {
  Type type = typeOf(atom);
  // A type is known by its value alone, and its number is its index in groups_. The label of its
  // first atom stands for the whole type.
  const auto [found, first] = order_.emplace(type.value, groups_.size());
  if (first) groups_.push_back({std::move(type.label), 0});
  ++groups_[found->second].atoms;
  const std::size_t part = partOfElement(found->second);
  // Type numbers grow by one, so a new part is at most one past the last and one new body is
  // enough. The tenth type, number 9, opens the second.
  if (part == lines_.bodies.size()) lines_.bodies.emplace_back();
  // The line's ending depends only on type and element, so it is made once per pair. Both are in
  // the key because atoms of one chain colour can differ in radius. Atomic numbers up to 118 fit
  // in the low eight bits: carbon coloured by element has the key 6 * 256 + 6 = 1542.
  std::string& tail =
      tails_[std::uint64_t{type.value} << 8 | static_cast<std::uint64_t>(atom.atomicNumber)];
  // A finished ending is never empty, so empty means that the pair is new.
  if (tail.empty()) {
    const std::string radius = options_->style == Style::Spacefill
                                   ? radiusText(atom.atomicNumber)
                                   : ballRadiusText(options_->style, atom.atomicNumber);
    tail = "," + radius + ",0,0,0," + colourTypeText(type.value) + ",\r\n";
  }
  std::string& body = lines_.bodies[part];
  body += kAtomKeyword;
  body += atom.x;
  body += ',';
  body += atom.y;
  body += ',';
  body += atom.z;
  body += tail;
  // One entry per atom, in step with the atom list, as bondsText needs.
  lines_.types.push_back(type.value);
}

AtomLines AtomLineMaker::finish() {
  if (options_->colour.scheme != ColourScheme::Element) lines_.groups = std::move(groups_);
  // Moves the lines out, so the maker must not be used after this.
  return std::move(lines_);
}

std::vector<KeptBond> keptBonds(bool perceive, const std::vector<KeptAtom>& atoms,
                                const std::vector<SourceBond>& given) {
  std::unordered_map<long, std::size_t> placeOf;
  placeOf.reserve(atoms.size());
  for (std::size_t i = 0; i < atoms.size(); ++i) placeOf.emplace(atoms[i].id, i);
  std::vector<KeptBond> bonds;
  for (const auto& [first, second] : given) {
    const auto a = placeOf.find(first);
    const auto b = placeOf.find(second);
    // A bond with an end that was left out is dropped, since its atom has no position here.
    if (a != placeOf.end() && b != placeOf.end()) bonds.emplace_back(a->second, b->second);
  }
  if (!perceive) return bonds;
  std::vector<BondAtom> placed;
  placed.reserve(atoms.size());
  for (const KeptAtom& atom : atoms) {
    placed.push_back({atom.atomicNumber, angstrom(atom.x), angstrom(atom.y), angstrom(atom.z)});
  }
  return perceiveBonds(placed, bonds);
}

std::string bondsText(const std::string& name, Style style, const std::vector<KeptAtom>& atoms,
                      const std::vector<std::uint32_t>& types, const std::vector<KeptBond>& bonds) {
  // The text must begin with kBondsFileStart, or replaceableBonds would refuse the file at the
  // next import.
  std::string text = bondsFileStartOf(name) + std::to_string(bonds.size()) +
                     (bonds.size() == 1 ? " bond" : " bonds") + " between the atoms of " + name +
                     ".inc.\n";
  text +=
      "// Each bond is a cylinder from atom to atom, the half at each atom in that atom's\n"
      "// texture: Sphergen_Bond_ and its type value, which the scene declares.\n"
      "#declare Sphergen_Bond_Radius = " +
      fixed(bondRadius(style), 2) +
      ";\n"
      "#macro Sphergen_Bond(A, B, TA, TB)\n"
      "  union {\n"
      "    cylinder { A, (A + B) / 2, Sphergen_Bond_Radius texture { TA } }\n"
      "    cylinder { (A + B) / 2, B, Sphergen_Bond_Radius texture { TB } }\n"
      "  }\n"
      "#end\n";
  // The numbers of a bond index `atoms` and `types` alike, so the two must have the same order and
  // length.
  for (const auto& [first, second] : bonds) {
    text += "Sphergen_Bond(" + point(atoms[first]) + ", " + point(atoms[second]) +
            ", Sphergen_Bond_" + std::to_string(types[first]) + ", Sphergen_Bond_" +
            std::to_string(types[second]) + ")\n";
  }
  return text;
}

std::string bondsFileStartOf(const std::string& name) {
  return std::string(kBondsFileStart) + name + ", written by sphergen-import: ";
}

std::string bondsPathOf(const std::string& datPath) {
  std::string path = datPath;
  // Cuts any ending of a dot and three characters, not just ".dat": "data/X.dat" gives
  // "data/X.bonds.inc". Other paths are kept whole.
  if (path.size() >= 4 && path[path.size() - 4] == '.') path.erase(path.size() - 4);
  return path + ".bonds.inc";
}

bool replaceableBonds(const std::string& path) {
  std::error_code error;
  // When the check itself fails, the answer is no, so that an unknown file is not overwritten.
  if (!std::filesystem::exists(path, error)) return !error;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  // An empty or unreadable file is not replaceable. Only the common start is compared, so a bonds'
  // file of another NAME passes.
  return file && std::getline(file, line) && line.starts_with(kBondsFileStart);
}

}  // namespace sg
