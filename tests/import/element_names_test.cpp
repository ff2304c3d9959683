// Elements told from atom names where a file gives none, and element fields that name a
// dummy atom.
#include <gtest/gtest.h>

#include <string>

#include "import/elements.h"

namespace sg::test {
namespace {

struct NameCase {
  std::string name;
  std::string residue;
  bool padded;
  int atomicNumber;  // 0 with virtualSite false: cannot be told
  bool virtualSite;
};

TEST(ElementFromName, ResidueAwareAsTheFieldsReaders) {
  const NameCase cases[] = {
      // Amino acids and nucleotides: the first letter, whatever follows.
      {"CA", "ALA", false, 6, false},
      {"CA", "ALA", true, 6, false},
      {"HG1", "THR", false, 1, false},
      {"Hg13", "VAL", false, 1, false},
      {"HD1", "HIS", false, 1, false},
      {"OP1", "DA", false, 8, false},
      {"H5'", "U", false, 1, false},
      // AMBER's and CHARMM's residues that gemmi does not tabulate.
      {"CH3", "ACE", false, 6, false},
      {"HH31", "ACE", false, 1, false},
      {"HD1", "HID", false, 1, false},
      {"HG1", "CYX", false, 1, false},
      {"CH3", "NME", false, 6, false},
      {"OW", "SOL", false, 8, false},
      {"SE", "MSE", false, 34, false},
      // Ions: a name that is its residue's name.
      {"CA", "CA", false, 20, false},
      {"ZN", "ZN", false, 30, false},
      {"Cl", "Cl", false, 17, false},
      {"NA", "NA", false, 11, false},
      // Other residues: the PDB columns' rules, then two letters, then one.
      {"CA", "UKN", true, 6, false},
      {"CA", "UKN", false, 20, false},
      {"1HB", "LIG", false, 1, false},
      {"2C4A", "LIG", false, 6, false},
      {"HG12", "LIG", false, 1, false},
      {"HG1", "LIG", false, 80, false},
      {"C210", "LIG", false, 6, false},
      {"N1", "", false, 7, false},
      {"FE", "HEM", false, 26, false},
      // United atoms.
      {"Me1", "MeOH", false, 6, false},
      {"ME2", "", false, 6, false},
      // Virtual sites and dummy atoms, in any residue.
      {"M", "HOH", true, 0, true},
      {"M1", "HOH", false, 0, true},
      {"MW", "SOL", false, 0, true},
      {"LP1", "SOL", false, 0, true},
      {"EP2", "LIG", false, 0, true},
      {"Du", "", false, 0, true},
      {"X1", "LIG", false, 0, true},
      {"*", "", false, 0, true},
      {"Q", "DUM", true, 0, true},
      // Nothing that tells an element.
      {"QQ", "LIG", false, 0, false},
      {"12", "LIG", false, 0, false},
      {"", "LIG", false, 0, false},
  };
  for (const NameCase& c : cases) {
    const NamedElement told = elementFromName(c.name, c.residue, c.padded);
    EXPECT_EQ(told.atomicNumber, c.atomicNumber) << c.name << " of " << c.residue;
    EXPECT_EQ(told.virtualSite, c.virtualSite) << c.name << " of " << c.residue;
  }
}

TEST(ElementFromSymbol, ElementsDummiesAndNeither) {
  const NameCase cases[] = {
      {" C", "", false, 6, false}, {"FE", "", false, 26, false}, {"Zn", "", false, 30, false},
      {"D", "", false, 1, false},  {" X", "", false, 0, true},   {"Du", "", false, 0, true},
      {" *", "", false, 0, true},  {"QQ", "", false, 0, false},  {"18", "", false, 0, false},
      {"ME", "", false, 0, false},
  };
  for (const NameCase& c : cases) {
    const NamedElement told = elementFromSymbol(c.name);
    EXPECT_EQ(told.atomicNumber, c.atomicNumber) << "'" << c.name << "'";
    EXPECT_EQ(told.virtualSite, c.virtualSite) << "'" << c.name << "'";
  }
}

}  // namespace
}  // namespace sg::test
