// The atom lines of the atoms kept, in the style and colours asked for, and the file of
// their bonds. The lines are made as the atoms come, but for a colour ramp over the
// B-factors, which needs all of them first.
//
// Each atom line's type is its atomic number (--colour element) or its group's colour
// (see styles.h); the types go nine to a data file, in the order of their first atoms,
// as the elements do (see parts.h).
//
// The bonds' file, NAME.bonds.inc beside NAME.inc (a name that the converter, whose names
// have no ".", never writes), is a POV-Ray include file:
//
//   // The bonds of CAFFEINE, written by sphergen-import: 25 bonds ...
//   #declare Sphergen_Bond_Radius = 0.15;
//   #macro Sphergen_Bond(A, B, TA, TB) ... #end
//   Sphergen_Bond(<5.040, 1.944, -8.324>, <6.469, 2.092, -7.915>, Sphergen_Bond_7, Sphergen_Bond_6)
//
// one line per bond: a cylinder from atom to atom, the half at each atom in the texture
// Sphergen_Bond_ and that atom's type value, which the scene declares.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/bonds.h"
#include "import/import_options.h"
#include "import/source_atom.h"

namespace sg {

struct KeptAtom {
  std::string x, y, z;  // in hundredths of an angstrom, as the data file writes them
  int atomicNumber = 0;
  long id = 0;
  std::string group;  // the chain or residue name, for those colour schemes
  bool hasBfactor = false;
  double bfactor = 0;
};

// A type of the atom lines and its atoms: "C" or "chain A", in the order of first atoms.
struct TypeGroup {
  std::string label;
  long long atoms = 0;
};

struct AtomLines {
  std::vector<std::string> bodies;   // the atom lines of each data file
  std::vector<std::uint32_t> types;  // each kept atom's type value, in the atoms' order
  // The types in the order of the include file's slots, nine to a data file; for a colour
  // scheme other than by element only (the elements' own list tells those).
  std::vector<TypeGroup> groups;
};

// Whether the atom lines wait until every atom is read: a ramp over the B-factors.
bool linesWaitForAllAtoms(const ImportOptions& options);

// The lowest and highest B-factor of `atoms`; an ImportError where the file gives none.
std::pair<double, double> bfactorRange(const std::vector<KeptAtom>& atoms);

// Makes the atom lines one atom after another, in the atoms' order.
class AtomLineMaker {
 public:
  // `range`: the B-factors', for the ramp.
  explicit AtomLineMaker(const ImportOptions& options, std::pair<double, double> range = {});
  void add(const KeptAtom& atom);
  AtomLines finish();

 private:
  struct Type {
    std::uint32_t value = 0;
    std::string label;
  };
  Type typeOf(const KeptAtom& atom);

  const ImportOptions* options_;
  std::pair<double, double> range_;
  AtomLines lines_;
  std::vector<TypeGroup> groups_;
  std::unordered_map<std::uint32_t, std::size_t> order_;  // by type value
  std::unordered_map<std::uint64_t, std::string> tails_;  // by type value and element
  std::unordered_map<std::string, std::size_t> chains_;   // in the order of first atoms
};

// The bonds between kept atoms of `given` (by the atoms' ids) and, with `perceive`, those
// that Open Babel perceives among the kept atoms besides.
std::vector<KeptBond> keptBonds(bool perceive, const std::vector<KeptAtom>& atoms,
                                const std::vector<SourceBond>& given);

// The bonds' file's text. `name` is NAME's last component.
std::string bondsText(const std::string& name, Style style, const std::vector<KeptAtom>& atoms,
                      const std::vector<std::uint32_t>& types, const std::vector<KeptBond>& bonds);

// The first line of every bonds' file, by which the next import knows it may replace it.
inline constexpr std::string_view kBondsFileStart = "// The bonds of ";

// How the first line of the bonds' file of NAME (its last component) starts:
// "// The bonds of CAFFEINE, written by sphergen-import: ".
std::string bondsFileStartOf(const std::string& name);

// The bonds' file of the data file at `datPath`: its path with ".bonds.inc" in place of
// ".dat".
std::string bondsPathOf(const std::string& datPath);

// Whether the file at `path` may be replaced by a bonds' file: none is there, or one that
// starts as this program's do.
bool replaceableBonds(const std::string& path);

}  // namespace sg
