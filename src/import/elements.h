// The two values of an atom line that come from its element: the van der Waals radius in
// angstrom divided by 10, as decimal text, and the element's symbol for the header.
//
// The radii are gemmi's table (gemmi/elem.hpp, vdw_radius), the same for every format,
// whichever library read the file: H 1.20, C 1.70, N 1.55, O 1.52, F 1.47, Mg 1.73,
// P 1.80, S 1.80, Cl 1.75, ...; deuterium has hydrogen's.
//
//   radiusText(6)   -> "0.17"
//   radiusText(7)   -> "0.155"
//   radiusText(12)  -> "0.173"
//   elementSymbol(12) -> "Mg"
#pragma once

#include <string>

namespace sg {

// For atomic numbers 1 to 118.
std::string radiusText(int atomicNumber);
std::string elementSymbol(int atomicNumber);

}  // namespace sg
