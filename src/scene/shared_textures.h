// The types that look alike in a picture: the include file names an atom's texture by the
// first digit of its type's slot, so slots 10 to 19 show as molo1 like slot 1, and a
// texture takes the colour of its first slot. sphergen-scene says so on standard error.
//
//   slots 1 C, ..., 9 Mg, 10 Cl, 11 Br, 12 Na
//     -> {"slots 10 (Cl), 11 (Br) and 12 (Na) show as molo1, in the colour of slot 1 (C)"}
#pragma once

#include <string>
#include <vector>

#include "convert/atom_types.h"

namespace sg {

// One note per texture that more than one slot shows as; none when every type has a
// texture of its own.
std::vector<std::string> sharedTextureNotes(const AtomTypeTable& types);

}  // namespace sg
