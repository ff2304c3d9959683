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
#include <string_view>

namespace sg {

// For atomic numbers 1 to 118.
std::string radiusText(int atomicNumber);
std::string elementSymbol(int atomicNumber);

// An element told from an atom's name where the file gives none, or from an element field
// that holds no element: `atomicNumber` 0 when nothing tells it, `virtualSite` for the
// massless sites of water models, lone pairs, extra points and dummy atoms, which are no
// atoms of a picture.
struct NamedElement {
  int atomicNumber = 0;
  bool virtualSite = false;
};

// `name` is the atom's name as the file writes it, `residue` its residue's name (empty
// where the format has none). `padded`: a PDB name whose first column is blank, which by
// the format's rule puts a one-letter element in the second column (" CA " is carbon).
// The rules, in order (the manual page lists them the same way):
//   - digits before the name are no part of it ("1HB" is "HB", "2HG1" is "HG1");
//   - the names of kNameRules, by their letters up to the first digit: virtual sites
//     ("M", "MW", "LP1", "EP", "Du", "X", "*", "Q") and united atoms ("Me1" is carbon);
//   - in an amino acid or nucleotide that gemmi tabulates, or water: the first letter
//     (AMBER/CHARMM "CH3", "HH31", "HD1", "HG1" are C, H, H, H);
//   - a name that is its residue's name and an element: that element (CA of CA, ZN of ZN);
//   - a padded name, or one that had digits before it: the first letter;
//   - four characters from H: hydrogen (gemmi's rule: "HG12" is no mercury);
//   - the first two letters where they are an element ("CA" of a ligand: calcium), else
//     the first letter where it is one.
//   elementFromName("CH3", "ACE", false)  -> {6, false}
//   elementFromName("CA", "CA", false)    -> {20, false}
//   elementFromName("MW", "SOL", false)   -> {0, true}
NamedElement elementFromName(std::string_view name, std::string_view residue, bool padded);

// The element field's text ("C", "Fe", "X", "Du", "*"): an element, a virtual site or dummy
// atom (the same names as above), or neither.
NamedElement elementFromSymbol(std::string_view symbol);

}  // namespace sg
