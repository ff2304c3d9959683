// What the importer's two gemmi readers (gemmi_pdb.cpp, gemmi_mmcif.cpp) share: gemmi's
// element as an atomic number, its messages as an ImportError, and the key that tells one
// atom's alternate locations apart from other atoms.
#pragma once

#include <gemmi/elem.hpp>
#include <string>

#include "import/source_atom.h"

namespace sg {

// 1 to 118; 0 for gemmi's unknown element X.
int atomicNumberOf(gemmi::Element element);

// gemmi's messages "Problem in line 12: ..." and "SOURCE:12 in data_x: ..." as a line and
// the rest.
ImportError fromGemmi(const std::string& message, const std::string& source);

// Only the first line of a message: gemmi adds the offending record on a line of its own.
std::string firstLine(std::string text);

// The parts joined with a separator that no name holds.
std::string conformerKey(const std::string& model, const std::string& chain,
                         const std::string& residue, const std::string& number,
                         const std::string& atom);

}  // namespace sg
