// Structure files of every other format, read by Open Babel's library: XYZ, SDF/MOL
// (V2000 and V3000), MOL2 and the rest of what it reads. Each molecule of a file is a
// model: "1" is the first molecule.
//
// The coordinates are Open Babel's doubles, which its readers take from the file's text
// with the C library's correctly rounded conversion; their shortest decimal text is the
// file's text when that has at most 15 significant digits (see decimal_text.h). Open
// Babel tells no line numbers, so an atom is named by its molecule and its place there.
// XYZ, SDF/MOL and MOL2 files are the exception: the coordinates are the text of the
// atom's line, and the atom is named by that line (see AtomLineFinder in the source).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "import/gemmi_files.h"
#include "import/source_atom.h"

namespace sg {

// Whether Open Babel reads the format with this identifier ("xyz", "sdf", "mol2").
bool babelReads(const std::string& format);

// The format's description ("XYZ cartesian coordinates format"), or empty.
std::string babelDescription(const std::string& format);

StructureText readWithBabel(const std::string& bytes, const std::string& format,
                            const AtomVisit& visit);

// The bonds of molecule `molecule` (from 1) of a PDB file as Open Babel reads it (its
// CONECT records and its perception, which keeps alternate locations apart), by the
// atoms' serial numbers; none where Open Babel cannot read it. gemmi, which reads the
// atoms, passes over CONECT records.
std::optional<std::vector<SourceBond>> babelPdbBonds(const std::string& bytes,
                                                     std::size_t molecule);

std::string babelVersion();

}  // namespace sg
