// The bonds of the atoms kept, for the styles that draw them: those that the file gives
// (its bond block, as Open Babel reads it), or where the reader's library leaves them to
// be perceived (PDB and mmCIF files, read by gemmi), Open Babel's perception of them from
// the atoms' elements and places (OBMol::ConnectTheDots).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace sg {

struct BondAtom {
  int atomicNumber = 0;
  double x = 0, y = 0, z = 0;  // angstrom
};

// A bond between two atoms, by their places (from 0) among the atoms kept.
using KeptBond = std::pair<std::size_t, std::size_t>;

// Open Babel's bonds of `atoms`: `given` (the file's, which stay) and those it perceives.
std::vector<KeptBond> perceiveBonds(const std::vector<BondAtom>& atoms,
                                    const std::vector<KeptBond>& given);

}  // namespace sg
