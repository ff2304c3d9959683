// The scene file that sphergen-scene writes for NAME: NAME.pov, a complete POV-Ray 3.7
// scene around the include file NAME.inc, or around the include files of all of NAME's
// parts (see modelParts), each after its own textures.
//
// The model is read from NAME.dat exactly as the converter reads it (the same channels,
// name rules, atom reader, type table and extents), so each texture's colour belongs to
// the type that the include file gives that texture. The include file's vectors have no
// commas, which only the scene language of POV-Ray 1.0 reads, so the #include stands
// between "#version 1.0;" and a switch back to the scene's own version.
//
// The data file is read once for the types, the extents and the centres' moments (which
// give the view), once more to measure the atoms in the view's frame, and, for a
// perspective camera, twice more for the angles that the atoms need from the camera
// (before and after it is centred on them): memory stays the same whatever the size of
// the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/atom_reader.h"
#include "convert/atom_types.h"
#include "scene/colours.h"
#include "scene/framing.h"
#include "scene/looks.h"
#include "scene/styles.h"
#include "scene/view_axes.h"

namespace sg {

struct SceneModel {
  AtomTypeTable types;
  Extents extents;
  long long atoms = 0;
  CentreMoments moments;
  // Atoms with a value that the include file writes as a "%" field (a coordinate beyond
  // -9999.9995 to 99999.9995, a radius beyond -99.99995 to 999.99995): POV-Ray cannot read
  // their object lines.
  long long wideAtoms = 0;
  // Atoms whose radius is not 0: without any, the picture would show nothing.
  long long atomsWithRadius = 0;
  // Lines of the data file that held line feeds: a file with Unix line ends, whose lines
  // the converter reads run together.
  std::uint64_t unixLines = 0;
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

// Whether the include file writes one of the atom's values as a "%" field.
bool hasWideField(const AtomRecord& atom);

// Reads every atom of NAME.dat (the base name in upper case, as the converter takes it)
// on channel 1 with the converter's atom loop, then closes it; returns the count of lines
// that held line feeds. A failure is a RunError.
std::uint64_t forEachAtomIn(std::string_view baseName,
                            const std::function<void(const AtomRecord&)>& visit);

// The line of NAME.dat that the last forEachAtomIn read or handled last: for a failure
// that stopped it, the line it happened on.
std::uint64_t lastLineRead();

// The first reading: types, extents, moments and the count of wide atoms.
SceneModel readModel(std::string_view baseName);

// A model of many elements comes in parts, one data file and include file each, of at most
// nine types, so that every type has a texture of its own: NAME.dat's header names the
// further parts on one line, their base names blank-separated.
//
//   "more parts: TWELVE2"  in sub/TWELVE.dat  ->  {"sub/TWELVE", "sub/TWELVE2"}
constexpr std::string_view kMorePartsLine = "more parts: ";

// The base names of the model's parts: `baseName` first, then those that its data file's
// header names, in the directory of `baseName` and in upper case. A data file that cannot
// be read, or a device, has no further parts (the reading of its atoms reports why).
std::vector<std::string> modelParts(std::string_view baseName);

// The first reading of every part: each part's own model, and in `whole` the model of all
// their atoms together (its types are every part's types, in the parts' order). One part
// gives a whole equal to its own model.
std::vector<SceneModel> readParts(const std::vector<std::string>& baseNames, SceneModel& whole);

// The base name of the part that forEachAtomIn read last.
std::string lastPartRead();

// The further readings: the framing of the atoms of every part in this view, turned to fit
// the picture when `mayTurn` (see frameSpheres).
Framing frameModel(const std::vector<std::string>& baseNames, const SceneModel& model,
                   const ViewAxes& axes, int width, int height, bool orthographic,
                   bool mayTurn = false);

// The object lines (one per atom) of the include file at host path `includePath`, read on
// channel 1, which is closed again. A failure is a RunError.
long long includeFileAtoms(const std::string& includePath);

// The host path under which the channels open `fileName` ("/w/caffeine.inc" for
// "CAFFEINE.inc" when that file exists so spelled): the file that the converter reads or
// writes. A bad name is a RunError.
std::string pathOnDisk(std::string_view fileName);

struct SceneLook {
  Rgb background;   // sRGB
  int width = 640;  // the size that the comment's render command names
  int height = 480;
  // A data file written in a picture style or colour scheme of the importer's (styles.h).
  ModelStyle style = {};
  std::string bondsInclude = {};  // its bonds' file as the scene's directory reaches it
  bool transparent = false;       // no background: the picture's alpha (see scene/looks.h)
  Quality quality = Quality::Normal;
};

// One include file of the scene: its types, and its name as the scene's directory reaches
// it.
struct IncludedPart {
  const AtomTypeTable* types = nullptr;
  std::string includeName;
};

// The lines of the scene. `sceneName` is the scene file's own name, `includeName` the
// include file as the scene's directory reaches it.
std::vector<std::string> sceneLines(const SceneModel& model, const Framing& framing,
                                    std::string_view sceneName, std::string_view includeName,
                                    const SceneLook& look);

// The same for a model in parts: the whole model, and each part's include file, whose
// textures are declared again before it.
std::vector<std::string> sceneLines(const SceneModel& whole, const std::vector<IncludedPart>& parts,
                                    const Framing& framing, std::string_view sceneName,
                                    const SceneLook& look);

// Writes the lines to the file at host path `scenePath` on channel 2 (an existing file is
// overwritten). A failure is a RunError.
void writeScene(const std::string& scenePath, std::string_view sceneShown,
                const std::vector<std::string>& lines);

}  // namespace sg
