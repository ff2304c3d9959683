// --select: the atoms that a selection in gemmi's syntax picks, for every format. gemmi
// matches the selection against its model, chain, residue and atom; each atom of any
// reader is set out as those four, from what the reader tells of it (see SourceAtom), so
// that the same text picks the same atoms as gemmi's own selection of gemmi's reading.
//
//   "/1/A/10-50"   model 1, chain A, residues 10 to 50
//   "[C,N,O]"      carbon, nitrogen and oxygen atoms
//   "(HEM)"        residues named HEM
//   "A/*/CA"       the alpha carbons of chain A
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "import/source_atom.h"

namespace sg {

using AtomFilter = std::function<bool(const SourceAtom&)>;

// Why gemmi refuses the selection's text, or empty when it takes it.
std::string selectionFault(const std::string& text);

// The model that the selection names ("2" of "/2/A"), or none.
std::optional<std::string> selectionModel(const std::string& text);

// The filter of a selection that selectionFault takes.
AtomFilter selectionFilter(const std::string& text);

}  // namespace sg
