/*
 * Reads the atoms of one or more data files into a summary and, with a camera framing, turns it
 * into the text of a POV-Ray scene. The first reading counts types, widens the box and collects
 * moments; the framing then reads the same files again through a callback, so no list of atoms is
 * kept here. The readings share one channel and one record of how far the last of them came, so
 * each must end before the next begins. The scene is built as a list of lines first, which leaves
 * the output file untouched until writeScene() is called.
 */
#include "scene/scene_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "convert/atom_loop.h"
#include "convert/atom_reader.h"
#include "convert/include_templates.h"
#include "convert/include_writer.h"
#include "services/errors/report.h"
#include "services/files/channels.h"
#include "services/files/names.h"
#include "services/files/platform.h"
#include "services/format/field_layout.h"
#include "services/format/format_pattern.h"
#include "services/numbers/digits.h"
#include "services/text/text.h"

namespace sg {

namespace {

constexpr int kSceneChannel = 2;

// How many further slots a texture's comment lists before it only counts them: every slot
// of a file whose types are elements (at most 118 slots, of which 29 share molo1).
constexpr std::size_t kListedSlots = 118;

// Four decimals, as the include file's summary has them; -0 is written as 0.
std::string decimal(double value) {
  char buffer[64];
  // Adding 0.0 turns a negative zero into a positive one before it is printed.
  std::snprintf(buffer, sizeof buffer, "%.4f", value + 0.0);
  std::string text = buffer;
  // A small negative value such as -0.00001 is not zero, so the addition does not catch it, but it
  // still rounds to "-0.0000".
  if (text == "-0.0000") text = "0.0000";
  return text;
}

std::string vector3(const Vector3& v) {
  return "<" + decimal(v.x) + ", " + decimal(v.y) + ", " + decimal(v.z) + ">";
}

// Six decimals, for the tangents that open the camera's angle.
std::string fine(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", value);
  return buffer;
}

std::string colour(const Rgb& c) {
  return "<" + decimal(c.red) + ", " + decimal(c.green) + ", " + decimal(c.blue) + ">";
}

// The plural is a plain "s" at the end, so `thing` must be a phrase that takes one: 3 and "more
// slot" give "3 more slots".
std::string count(long long n, std::string_view thing) {
  return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

// "slot 10, type 3.5, 1 atom" or "slot 1, type 7 (N), 4 atoms".
std::string slotText(const AtomTypeTable& types, int slot) {
  const float value = types.typeValues[static_cast<std::size_t>(slot)];
  // Only the element's name is used here; it is empty for a type that is no element, and the
  // brackets are then left out.
  const TypeColour tc = typeColour(value, textureDigit(slot));
  std::string text = "slot " + std::to_string(slot) + ", type " + trimLeft(numberText(value));
  if (!tc.element.empty()) text += " (" + std::string(tc.element) + ")";
  return text + ", " +
         count(static_cast<long long>(types.counts[static_cast<std::size_t>(slot)]), "atom");
}

// The first slot of the list is the one that gives the texture its colour, so it stands apart from
// the rest. Slots 1, 10 and 11 give "// molo1: slot 1, ...; shared by slot 10, ...; slot 11, ...".
std::string textureComment(const AtomTypeTable& types, const TextureChoice& texture) {
  std::string text = "// molo" + std::to_string(texture.digit) + ": ";
  if (texture.slots.empty()) return text + "no atoms";
  // Digit 0 can hold slot 0 alone, since the slots from 1 up have no leading zero; its text needs
  // no slot number.
  if (texture.digit == 0) {
    return text + "type value 0, " + count(static_cast<long long>(types.counts[0]), "atom");
  }
  text += slotText(types, texture.slots.front());
  const std::size_t shared = texture.slots.size() - 1;
  if (shared == 0) return text;
  text += "; shared by ";
  // The count starts after the first slot and includes kListedSlots itself. With 121 slots, 120
  // are shared: i runs from 1 to 118, and the line ends in "; and 2 more slots".
  for (std::size_t i = 1; i < texture.slots.size() && i <= kListedSlots; ++i) {
    if (i > 1) text += "; ";
    text += slotText(types, texture.slots[i]);
  }
  if (shared > kListedSlots)
    text += "; and " + count(static_cast<long long>(shared - kListedSlots), "more slot");
  return text;
}

Vector3 centreOf(const AtomRecord& atom) { return Vector3{atom.x, atom.y, atom.z}; }

// The background's colour, which the fog shares: on a transparent picture a black that
// transmits everything (POV-Ray's +UA then writes it as alpha 0).
std::string backgroundDeclaration(const SceneLook& look) {
  if (look.transparent) {
    return "#declare Sphergen_Background = " + std::string(kTransparentBackground) +
           ";  // transparent: render with +UA";
  }
  return "#declare Sphergen_Background = color srgb " + colour(look.background) + ";";
}

// The depth cue (see depthCue): a ground fog of the background's colour toward the back of
// the atoms' box, whose floor `back` is at that height along `toward`. A transparent picture
// has none: a fog leaves every atom opaque (its colour's transmit only lessens how much of
// the colour it mixes in) but covers the background's corners; textures whose transmit
// grows toward the back make the far atoms see-through, and on the bundled protein cost 7 to
// 13 times the trace time (every shadow ray passes through them) for under 2% of its pixels.
void appendDepthCue(std::vector<std::string>& lines, const SceneLook& look, const Vector3& toward,
                    double back, double depth) {
  if (look.transparent) {
    lines.push_back("// No depth cue on a transparent background: a fog there would cover it.");
    return;
  }
  const DepthCue cue = depthCue(look.background, back, depth);
  if (cue.backHalf) {
    lines.insert(lines.end(),
                 {"// A gentle depth cue: the back half of the atoms fades toward the background,",
                  "// the front half keeps its colours."});
  } else {
    lines.push_back("// A gentle depth cue: the far atoms fade toward the background.");
  }
  // A ground fog is dense below its offset and thins above it. With `up` set to `toward`, above
  // means nearer to the viewer.
  lines.insert(lines.end(), {
                                "fog {",
                                "  fog_type 2",
                                "  color Sphergen_Background",
                                "  up " + vector3(toward),
                                "  fog_offset " + decimal(cue.offset),
                                "  fog_alt " + decimal(cue.alt),
                                "  distance " + decimal(cue.distance),
                                "}",
                            });
}

}  // namespace

// Takes the first character of the slot's number as text, so slot 7 gives 7, slot 10 gives 1 and
// slot 23 gives 2.
int textureDigit(int slot) { return textureText(slot).front() - '0'; }

// Returns ten entries, where the index is the digit. Slots are added in rising order, so the front
// of each list is the lowest slot with that digit, and its type decides the colour. With 12 types,
// digit 1 gets the slots 1, 10, 11 and 12 and takes the colour of slot 1.
std::vector<TextureChoice> chooseTextures(const AtomTypeTable& types) {
  std::vector<TextureChoice> textures(10);
  for (int digit = 0; digit < 10; ++digit) textures[static_cast<std::size_t>(digit)].digit = digit;
  // Slot 0 is the texture of type value 0 only when such atoms occur; slots 1 and up are
  // the types seen.
  if (types.counts[0] > 0) textures[0].slots.push_back(0);
  for (int slot = 1; slot <= types.typeCount; ++slot) {
    textures[static_cast<std::size_t>(textureDigit(slot))].slots.push_back(slot);
  }
  // A digit without slots still gets a colour, from the palette, so that the scene can declare all
  // ten textures whatever the types are.
  for (TextureChoice& texture : textures) {
    texture.colour =
        texture.slots.empty()
            ? TypeColour{paletteColour(texture.digit), {}}
            : typeColour(types.typeValues[static_cast<std::size_t>(texture.slots.front())],
                         texture.digit);
  }
  return textures;
}

// Tells whether a coordinate or the radius lies outside what its field in the include file can
// show. The ranges are worked out on the first call and kept, as this runs for each atom that is
// added to a model. An atom with several such values counts once in wideAtoms.
bool hasWideField(const AtomRecord& atom) {
  static const FieldRange coordinates = fittingRange(objectFields().coordinate);
  static const FieldRange radii = fittingRange(objectFields().radius);
  return !coordinates.holds(atom.x) || !coordinates.holds(atom.y) || !coordinates.holds(atom.z) ||
         !radii.holds(atom.radius);
}

namespace {

// The reading of forEachAtomIn, kept where a failure that stops it leaves it, and the
// base name it read.
LineReading gReading;
std::string gPartRead;

// Adds one atom to the first reading's model.
void addAtom(SceneModel& model, const AtomRecord& atom) {
  // The type comes first: should this step throw, the atom is in none of the figures below.
  atSite(sites::kClassify, [&] { classifyType(model.types, atom.typeValue); });
  widenExtents(model.extents, atom.x, atom.y, atom.z, atom.radius);
  addCentre(model.moments, centreOf(atom));
  if (hasWideField(atom)) ++model.wideAtoms;
  // Any radius but 0 counts here, a negative one too. A total of 0 makes nothingToShow() refuse
  // the scene.
  if (atom.radius != 0) ++model.atomsWithRadius;
  ++model.atoms;
}

// "TWELVE.inc", "A.inc and A2.inc", "A.inc, A2.inc and A3.inc".
std::string listOf(const std::vector<IncludedPart>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // With three parts, i = 1 adds ", " and i = 2 adds " and ".
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i].includeName;
  }
  return text;
}

}  // namespace

// Opens the base name's .dat file, hands its atoms one by one to `visit` and closes the channel at
// the end. A failure on the way, from the reader or from `visit`, skips the closing and leaves it
// to the caller. `visit` must not start another reading, because that would take over the channel
// and reset gReading. The result is the reading's unixLines.
std::uint64_t forEachAtomIn(std::string_view baseName,
                            const std::function<void(const AtomRecord&)>& visit) {
  // Both records are set before the file is opened, so that a failure to open it already names
  // this part and does not show a line of the part before.
  gReading = LineReading{};
  gPartRead = std::string(baseName);
  atSite(sites::kOpenDataFile,
         [&] { openChannel(joinText(baseName, ".dat"), kDataChannel, ChannelMode::Read); });
  forEachAtom(kDataChannel, gReading, visit);
  atSite(sites::kNormalEnd, [] { closeAll(); });
  return gReading.unixLines;
}

// Speaks of the forEachAtomIn() call begun last, whether it ended or failed. modelParts() and
// includeFileAtoms() read through the same channel but leave this record alone.
std::uint64_t lastLineRead() { return gReading.lineNumber; }

std::string lastPartRead() { return gPartRead; }

// Reads a single data file in one pass. The type table is reset before the first atom is
// classified, as readParts() does for each of its tables.
SceneModel readModel(std::string_view baseName) {
  SceneModel model;
  resetTypes(model.types);
  model.unixLines =
      forEachAtomIn(baseName, [&model](const AtomRecord& atom) { addAtom(model, atom); });
  return model;
}

// Lists the base names that make up a model: the given one first, then those named in the header
// lines of its data file that start with kMorePartsLine. For "sub/A" and a header that names "A2
// a3" the result is "sub/A", "sub/A2" and "sub/A3". Only the first file's header is read, so a
// part that names further parts adds none.
std::vector<std::string> modelParts(std::string_view baseName) {
  std::vector<std::string> parts{std::string(baseName)};
  // The directory keeps its separator, ready to be put before a name: "sub/A" gives "sub/", "C:A"
  // gives "C:" and "A" gives an empty text.
  const std::size_t cut = baseName.find_last_of("/\\:");
  const std::string directory(baseName.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
  // A device (the keyboard) is read once, by the reading of the atoms.
  if (deviceNamed(joinText(baseName, ".dat")) != nullptr) return parts;
  try {
    openChannel(joinText(baseName, ".dat"), kDataChannel, ChannelMode::Read);
    Text storage;
    constexpr LineSites kSites{sites::kAtEnd, sites::kReadLine};
    // The header is the lines before the first atom line.
    while (const std::optional<LineRead> line = nextLine(kDataChannel, storage, kSites)) {
      if (line->text.find(kAtomKeyword) != std::string_view::npos) break;
      if (!line->text.starts_with(kMorePartsLine)) continue;
      std::string_view names = line->text.substr(kMorePartsLine.size());
      // Cuts off one name per round. Two blanks in a row give an empty name, which is skipped
      // below; otherwise the bare directory would become a part.
      while (!names.empty()) {
        const std::size_t blank = names.find(' ');
        const std::string_view name = names.substr(0, blank);
        // Each part once, and NAME itself only as the first.
        const std::string part = directory + upperCase(name);
        if (!name.empty() && std::find(parts.begin(), parts.end(), part) == parts.end()) {
          parts.push_back(part);
        }
        names = blank == std::string_view::npos ? std::string_view{} : names.substr(blank + 1);
      }
    }
    closeAll();
  } catch (const RunError&) {
    // The failure may have left the channel open. A second failure while closing is dropped, since
    // the answer stays the same.
    try {
      closeAll();
    } catch (const RunError&) {
    }
    // Parts found before the failure are dropped as well. The caller goes on with the given name,
    // and the reading of the atoms is the place to report what is wrong with the file.
    return {std::string(baseName)};
  }
  return parts;
}

// Reads the parts in one pass each and adds each atom twice: to its part, whose type table picks
// the textures for that part's include file, and to `whole`, whose box and totals serve the scene.
// What `whole` held before is lost. The result has one model per base name, in the same order.
std::vector<SceneModel> readParts(const std::vector<std::string>& baseNames, SceneModel& whole) {
  whole = SceneModel{};
  resetTypes(whole.types);
  std::vector<SceneModel> parts;
  for (const std::string& baseName : baseNames) {
    // The reference stays valid during the reading, because `parts` grows only here, at the top of
    // a round.
    SceneModel& part = parts.emplace_back();
    resetTypes(part.types);
    part.unixLines = forEachAtomIn(baseName, [&](const AtomRecord& atom) {
      addAtom(part, atom);
      addAtom(whole, atom);
    });
    // addAtom() does not touch unixLines, so the total is added up here.
    whole.unixLines += part.unixLines;
  }
  return parts;
}

// Gives frameSpheres() a function that visits the spheres instead of a list of them: each call of
// it reads all the parts anew, in order. It therefore needs the data files as they were when
// `model` was read, and no other reading under way.
Framing frameModel(const std::vector<std::string>& baseNames, const SceneModel& model,
                   const ViewAxes& axes, int width, int height, bool orthographic, bool mayTurn) {
  return frameSpheres(
      axes, width, height, orthographic,
      [&](const SphereVisit& visit) {
        // Without atoms the files are not opened again, and the framing is made from no spheres at
        // all.
        if (model.atoms == 0) return;
        for (const std::string& baseName : baseNames) {
          forEachAtomIn(baseName,
                        [&visit](const AtomRecord& atom) { visit(centreOf(atom), atom.radius); });
        }
      },
      mayTurn);
}

// Counts the lines that begin with exactly this text; an indented or differently spaced object is
// not counted. It borrows the data channel, so it cannot run inside a forEachAtomIn() visit. If a
// line cannot be read, the channel is left to the caller to close.
long long includeFileAtoms(const std::string& includePath) {
  openChannelAtPath(includePath, kDataChannel, ChannelMode::Read);
  Text storage;
  long long atoms = 0;
  constexpr LineSites kSites{sites::kAtEnd, sites::kReadLine};
  while (const std::optional<LineRead> line = nextLine(kDataChannel, storage, kSites)) {
    if (line->text.starts_with("object { sphere {")) ++atoms;
  }
  closeAll();
  return atoms;
}

std::string pathOnDisk(std::string_view fileName) { return hostPath(parseFileName(fileName)); }

std::vector<std::string> sceneLines(const SceneModel& model, const Framing& framing,
                                    std::string_view sceneName, std::string_view includeName,
                                    const SceneLook& look) {
  // A model in one file is a list of one part, which points at the model's own type table.
  return sceneLines(model, {{&model.types, std::string(includeName)}}, framing, sceneName, look);
}

// Builds the scene from top to bottom, in an order that POV-Ray needs because it reads a name only
// after its #declare: the background before the fog, the window or the tangents before the camera,
// and the finish and textures before the include files. The camera and lights come from `framing`,
// the textures from each part's type table, and the totals and bonds from `model`. The table
// behind each part's `types` must be alive and filled.
std::vector<std::string> sceneLines(const SceneModel& model, const std::vector<IncludedPart>& parts,
                                    const Framing& framing, std::string_view sceneName,
                                    const SceneLook& look) {
  const std::string size = "+W" + std::to_string(look.width) + " +H" + std::to_string(look.height);
  const ViewAxes& axes = framing.axes;
  std::vector<std::string> lines{
      "// The scene for " + listOf(parts) + ", written by sphergen-scene.",
      "// Render it in the directory of this file (POV-Ray looks for include files in the",
      "// working directory), at any size:",
      "//   povray +I" + std::string(sceneName) + " " + size + " " +
          renderOptions(look.quality, look.transparent),
      "//",
      "// " + count(model.atoms, "atom") + ", " + count(model.types.typeCount, "type") + ".",
  };
  if (model.atoms == 0) lines.push_back("// No atoms: the camera frames the box from -1 to 1.");
  lines.insert(
      lines.end(),
      {
          "",
          "#version 3.7;",
          "global_settings { assumed_gamma 1.0 }",
          backgroundDeclaration(look),
          "background { Sphergen_Background }",
          "",
          "// The view, in the model's own coordinates: the picture's right, its top, and the",
          "// direction from the model toward the viewer. The camera's right vector points to",
          "// -x, which makes POV-Ray's camera right-handed like the model's coordinates: the",
          "// picture shows the model as it is, not its mirror image.",
          "//   right  " + vector3(axes.across),
          "//   up     " + vector3(axes.up),
          "//   toward " + vector3(axes.toward),
          "// The camera looks at the centre of the atoms' box. Its aspect ratio is the image's,",
          "// so any +W and +H render without distortion; the atoms fill Sphergen_Fill of the",
          "// picture in its tighter direction.",
          "#declare Sphergen_Aspect = image_width / image_height;",
          "#declare Sphergen_Fill = " + decimal(kFill) + ";",
      });
  const bool ortho = framing.orthographic;
  // The larger need decides the window. A box 8 wide and 3 high at 4:3 gives max(3, 8 / 1.3333) =
  // 6, so the camera spans 8 across and 6 up, each divided by Sphergen_Fill.
  if (ortho) {
    lines.insert(
        lines.end(),
        {
            "// The atoms' box across and up; the window grows it to the picture's shape.",
            "#declare Sphergen_Width = " + decimal(framing.width) + ";",
            "#declare Sphergen_Height = " + decimal(framing.height) + ";",
            "#declare Sphergen_Window = max(Sphergen_Height, Sphergen_Width / Sphergen_Aspect) / Sphergen_Fill;",
        });
  } else {
    lines.insert(
        lines.end(),
        {
            "// Tangents of the half angles that the atoms need from the camera, across and up;",
            "// the angle opens to the larger of them at the picture's shape.",
            "#declare Sphergen_Across = " + fine(framing.tanAcross) + ";",
            "#declare Sphergen_Up = " + fine(framing.tanUp) + ";",
        });
  }
  // The orthographic window scales the camera's right and up vectors; the perspective
  // camera keeps them at the picture's shape and opens its angle instead.
  const std::string scale = ortho ? " * Sphergen_Window" : "";
  lines.insert(lines.end(), {
                                "camera {",
                                ortho ? "  orthographic" : "  perspective",
                                "  location " + vector3(framing.camera),
                                "  right -x" + scale + " * Sphergen_Aspect",
                                "  up y" + scale,
                                "  sky " + vector3(axes.up),
                            });
  // POV-Ray's angle is the horizontal one, so the upward tangent is multiplied by the aspect ratio
  // before the two are compared. With 0.3 across and 0.25 up at 4:3, 0.25 * 1.3333 = 0.3333 is the
  // larger, and the height decides the angle.
  if (!ortho) {
    lines.push_back(
        "  angle degrees(2 * atan(max(Sphergen_Across, Sphergen_Up * Sphergen_Aspect) / "
        "Sphergen_Fill))");
  }
  // look_at closes the camera block because POV-Ray turns the camera by the `sky` and lens
  // settings that stand before it.
  lines.insert(lines.end(), {"  look_at " + vector3(framing.lookAt), "}"});
  // The depth cue: a ground fog of the background's colour whose floor is the back of
  // the atoms' box, thinning toward the viewer, so the far atoms fade a little.
  const double depth = std::max(kSmallestSide, framing.depth);
  // Heights are measured from the origin along `toward`: with the box's centre at 2 and a depth of
  // 10, the back lies at 2 - 5 = -3. The depth does not go below kSmallestSide, even where the
  // model is flat in that direction.
  const double back = dot(framing.lookAt, axes.toward) - depth / 2;
  lines.insert(
      lines.end(),
      {
          "",
          "// The key light casts soft shadows (an area light); the fill light none.",
          "light_source { " + vector3(framing.keyLight) + " color rgb 1",
          "  area_light " + decimal(framing.lightSize) + " * vnormalize(" + vector3(axes.across) +
              "), " + decimal(framing.lightSize) + " * vnormalize(" + vector3(axes.up) + ")",
          "  " + std::string(areaLightSamples(look.quality)) + " circular orient }",
          "light_source { " + vector3(framing.fillLight) + " color rgb 0.3 shadowless }",
      });
  appendDepthCue(lines, look, axes.toward, back, depth);
  lines.insert(
      lines.end(),
      {
          "",
          "// One texture per digit. An atom's texture is molo and the first digit of its",
          "// type's slot: slot 10 shows as molo1 like slot 1, 11 to 19 as molo1 too, 20 to 29",
          "// as molo2, and so on. So a texture takes the colour of the first slot that shows",
          "// as it, and the slots that share it are listed beside it. Whole type values from",
          "// 1 to 118 are atomic numbers and have their element's colour.",
          "#declare Sphergen_Finish = finish { ambient 0.08 diffuse 0.75 specular 0.5 roughness 0.01 }",
      });
  if (parts.size() > 1) {
    lines.insert(lines.end(),
                 {"// The model is in " + std::to_string(parts.size()) +
                      " include files of at most nine types each, so that every type has a",
                  "// texture of its own: the textures are declared again before each of them."});
  }
  // The parts use the same ten names, molo0 to molo9. A new #declare changes only what POV-Ray
  // reads after it, so the textures of a part must stand directly before its include file; the
  // objects already read keep theirs.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) lines.push_back("");
    for (const TextureChoice& texture : chooseTextures(*parts[i].types)) {
      lines.push_back(textureComment(*parts[i].types, texture));
      Rgb textureColour = texture.colour.colour;
      // The importer's colour schemes write each type as its colour.
      if (look.style.typesAreColours && !texture.slots.empty()) {
        const float value = parts[i].types->typeValues[static_cast<std::size_t>(texture.slots[0])];
        // A type value that stands for no colour keeps the one that chooseTextures() picked. Where
        // slots share the texture, the first of them decides here too.
        if (const std::optional<Rgb> own = colourOfType(value)) textureColour = *own;
      }
      lines.push_back("#declare molo" + std::to_string(texture.digit) +
                      " = texture { pigment { color srgb " + colour(textureColour) +
                      " } finish { Sphergen_Finish } }");
    }
    lines.push_back("");
    if (i == 0) {
      lines.insert(
          lines.end(),
          {"// The include file is written in the scene language of POV-Ray 1.0 (its vectors",
           "// have no commas): read it in that version, then switch back."});
    }
    // The switch surrounds each include file by itself, because the textures of the next part are
    // written with commas in their vectors and must be read in the newer version again.
    lines.insert(lines.end(), {
                                  "#declare Saved_Version = version;",
                                  "#version 1.0;",
                                  "#include \"" + parts[i].includeName + "\"",
                                  "#version Saved_Version;",
                              });
  }
  // An empty name leaves the bonds out. Otherwise they follow the last include file and get the
  // type table of the whole model, not that of a part.
  if (!look.bondsInclude.empty()) {
    const std::vector<std::string> bonds =
        bondLines(model.types, look.style.typesAreColours, look.bondsInclude);
    lines.insert(lines.end(), bonds.begin(), bonds.end());
  }
  return lines;
}

// Writes the finished lines to the scene's path and returns with the channel still open; the
// caller has to close it.
void writeScene(const std::string& scenePath, std::string_view sceneShown,
                const std::vector<std::string>& lines) {
  openChannelAtPath(scenePath, kSceneChannel, ChannelMode::Write, sceneShown);
  for (const std::string& line : lines) {
    // writeText() takes no channel and writes to the selected one, so the scene's channel is
    // selected anew before each line.
    selectOutput(kSceneChannel);
    writeText(line, true);
  }
}

}  // namespace sg
