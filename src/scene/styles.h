// What a data file written by sphergen-import in a picture style or colour scheme of its
// own tells the scene, on its header lines:
//
//   colours: chain; each type value is its group's colour, 65536 * red + 256 * green + blue
//   bonds: 4JSV.bonds.inc (3120 bonds)
//
// With the first, each texture takes the colour that its type value is, not an element's;
// with the second, the scene declares a texture Sphergen_Bond_ and each type value for the
// bonds' halves and includes the bonds' file (beside the data file) after the atoms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/atom_types.h"
#include "scene/colours.h"

namespace sg {

struct ModelStyle {
  bool typesAreColours = false;
  std::string bondsFile;  // the host path of the bonds' file, or empty
};

// The style that the data file at host path `dataPath` names; none named where the file
// cannot be read.
ModelStyle readModelStyle(const std::string& dataPath);

// The colour that a whole type value from 1 to 0xFFFFFF is, with the data file's colours
// line; none for another value.
std::optional<Rgb> colourOfType(float typeValue);

// The name of the bonds' texture of a type value ("Sphergen_Bond_6"); empty for a value
// that is no whole number from 0 to 0xFFFFFF (no atom line of the importer's has one).
std::string bondTextureName(float typeValue);

// The scene's lines that declare the bonds' textures (one per type value of `types`, in
// `colour`'s colours) and include the bonds' file `includeName`.
std::vector<std::string> bondLines(const AtomTypeTable& types, bool typesAreColours,
                                   const std::string& includeName);

}  // namespace sg
