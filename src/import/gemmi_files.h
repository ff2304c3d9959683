// PDB and PDBx/mmCIF files, read by gemmi.
//
// PDB: gemmi reads the records into its structure. To give each atom the line it came
// from, and to hand the atoms on in the file's order (gemmi gathers a residue's atoms that
// the file splits), the stream that gemmi reads from writes each ATOM or HETATM record's
// ordinal into its serial-number field (columns 7 to 11), which gemmi reads as the atom's
// serial and which the importer uses for nothing else. The coordinates are the text of
// the record's columns 31 to 54, which the stream keeps as well: gemmi reads a prefix of
// a field ("1,500" as 1) and a field without digits as 0, so its doubles cannot tell a
// coordinate from a fault.
//
// mmCIF: gemmi's CIF parser reads the document, which keeps every value's text; the rows
// of _atom_site are taken in the file's order, coordinates as the file writes them, and a
// parse action of this program's notes the line on which each row starts.
#pragma once

#include <string>
#include <vector>

#include "import/source_atom.h"

namespace sg {

struct StructureText {
  std::string title;  // the file's title, or empty
  // The bonds that the file gives, by the atoms' ids; empty where the reader's library
  // leaves the bonds to be perceived.
  std::vector<SourceBond> bonds;
};

// `bytes` is the whole (uncompressed) file; `name` names it in gemmi's messages.
StructureText readPdb(const std::string& bytes, const AtomVisit& visit);
StructureText readMmcif(const std::string& bytes, const AtomVisit& visit);

// The format gemmi tells from a file's name (its suffix: .pdb, .ent, .cif, .mmcif, ...).
enum class GemmiFormat { Pdb, Mmcif, Other };
GemmiFormat gemmiFormatOf(const std::string& name);

// Whether gemmi takes a residue of this name for water (HOH, DOD, WAT, H2O).
bool isWaterName(const std::string& residueName);

// gemmi's version, for the header.
std::string gemmiVersion();

}  // namespace sg
