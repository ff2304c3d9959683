/*
 * Builds a temporary Open Babel molecule from the atoms and given bonds, has the library add bonds
 * by distance, and returns them all as index pairs.
 */
#include "import/bonds.h"

#include <openbabel/atom.h>
#include <openbabel/bond.h>
#include <openbabel/mol.h>
#include <openbabel/obiter.h>

namespace sg {

std::vector<KeptBond> perceiveBonds(const std::vector<BondAtom>& atoms,
                                    const std::vector<KeptBond>& given) {
  OpenBabel::OBMol molecule;
  molecule.BeginModify();
  molecule.ReserveAtoms(static_cast<int>(atoms.size()));
  for (const BondAtom& atom : atoms) {
    OpenBabel::OBAtom* made = molecule.NewAtom();
    made->SetAtomicNum(atom.atomicNumber);
    made->SetVector(atom.x, atom.y, atom.z);
  }
  for (const auto& [first, second] : given) {
    // Open Babel numbers atoms from 1 in the order made, so the pair (0, 2) joins its atoms 1 and
    // 3.
    molecule.AddBond(static_cast<int>(first + 1), static_cast<int>(second + 1), 1);
  }
  molecule.EndModify();
  // ConnectTheDots adds nothing unless the molecule's dimension is 3.
  molecule.SetDimension(3);
  molecule.ConnectTheDots();
  std::vector<KeptBond> bonds;
  bonds.reserve(molecule.NumBonds());
  for (OpenBabel::OBMolBondIter bond(molecule); bond; ++bond) {
    // Back to places from 0, matching `atoms`.
    bonds.emplace_back(bond->GetBeginAtomIdx() - 1, bond->GetEndAtomIdx() - 1);
  }
  return bonds;
}

}  // namespace sg
