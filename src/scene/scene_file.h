// The scene file that sphergen-scene writes for NAME: NAME.pov, a complete POV-Ray 3.7
// scene around the include file NAME.inc.
//
// The model is read from NAME.dat exactly as the converter reads it (the same channels,
// name rules, atom reader, type table and extents), so each texture's colour belongs to
// the type that the include file gives that texture. The include file's vectors have no
// commas, which only the scene language of POV-Ray 1.0 reads, so the #include stands
// between "#version 1.0;" and a switch back to the scene's own version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/atom_types.h"
#include "scene/colours.h"

namespace sg {

struct SceneModel {
  AtomTypeTable types;
  Extents extents;
  long long atoms = 0;
};

// The digit that the include file shows for a slot: slot 10 shows as molo1.
int textureDigit(int slot);

// What one texture molo0 to molo9 stands for: the slots that show as it (lowest first)
// and the colour of the first of them; a texture of no slot gets its palette colour.
struct TextureChoice {
  int digit = 0;
  std::vector<int> slots;
  TypeColour colour;
};

std::vector<TextureChoice> chooseTextures(const AtomTypeTable& types);

// Reads NAME.dat (the base name in upper case, as the converter takes it) on channel 1.
// A failure is a RunError.
SceneModel readModel(std::string_view baseName);

// The last part of the name under which the channels open `fileName` ("CAFFEINE.inc"):
// an existing file whose name matches it without regard to case ("caffeine.inc"), or
// the name as given. The scene names its include file this way, so that it finds the file
// that the converter wrote.
std::string nameOnDisk(std::string_view fileName);

// The lines of the scene for a picture of width x height pixels.
std::vector<std::string> sceneLines(const SceneModel& model, std::string_view sceneName,
                                    std::string_view includeName, int width, int height);

// Writes the lines as NAME.pov on channel 2 (an existing file of that name, matched
// without regard to case, is overwritten). A failure is a RunError.
void writeScene(std::string_view baseName, const std::vector<std::string>& lines);

}  // namespace sg
