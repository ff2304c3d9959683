// The bonds of the atoms kept, for the styles that draw them: Open Babel's reading of the
// file's bonds (a bond block, or a PDB file's CONECT records and its perception of the
// rest) and, for the files that gemmi reads, its perception of the kept atoms' bonds from
// their elements and places (OBMol::ConnectTheDots) besides.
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
