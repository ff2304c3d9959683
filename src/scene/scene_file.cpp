#include "scene/scene_file.h"

#include <cstdio>

#include "convert/atom_reader.h"
#include "convert/include_writer.h"
#include "services/files/channels.h"
#include "services/files/names.h"
#include "services/files/platform.h"
#include "services/numbers/digits.h"
#include "services/text/text.h"
#include "scene/framing.h"

namespace sg {

namespace {

constexpr int kSceneChannel = 2;

// How many further slots a texture's comment lists before it only counts them.
constexpr std::size_t kListedSlots = 8;

// Four decimals, as the include file's summary has them; -0 is written as 0.
std::string decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value + 0.0);
  std::string text = buffer;
  if (text == "-0.0000") text = "0.0000";
  return text;
}

std::string vector3(const Vector3& v) {
  return "<" + decimal(v.x) + ", " + decimal(v.y) + ", " + decimal(v.z) + ">";
}

std::string colour(const Rgb& c) {
  return "<" + decimal(c.red) + ", " + decimal(c.green) + ", " + decimal(c.blue) + ">";
}

std::string count(long long n, std::string_view thing) {
  return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

// "slot 10, type 3.5, 1 atom" or "slot 1, type 7 (N), 4 atoms".
std::string slotText(const AtomTypeTable& types, int slot) {
  const float value = types.typeValues[static_cast<std::size_t>(slot)];
  const TypeColour tc = typeColour(value, textureDigit(slot));
  std::string text = "slot " + std::to_string(slot) + ", type " + trimLeft(numberText(value));
  if (!tc.element.empty()) text += " (" + std::string(tc.element) + ")";
  return text + ", " +
         count(static_cast<long long>(types.counts[static_cast<std::size_t>(slot)]), "atom");
}

std::string textureComment(const AtomTypeTable& types, const TextureChoice& texture) {
  std::string text = "// molo" + std::to_string(texture.digit) + ": ";
  if (texture.slots.empty()) return text + "no atoms";
  if (texture.digit == 0) {
    return text + "type value 0, " +
           count(static_cast<long long>(types.counts[0]), "atom");
  }
  text += slotText(types, texture.slots.front());
  const std::size_t shared = texture.slots.size() - 1;
  if (shared == 0) return text;
  text += "; shared by ";
  for (std::size_t i = 1; i < texture.slots.size() && i <= kListedSlots; ++i) {
    if (i > 1) text += "; ";
    text += slotText(types, texture.slots[i]);
  }
  if (shared > kListedSlots) text += "; and " + count(static_cast<long long>(shared - kListedSlots), "more slot");
  return text;
}

}  // namespace

int textureDigit(int slot) { return textureText(slot).front() - '0'; }

std::vector<TextureChoice> chooseTextures(const AtomTypeTable& types) {
  std::vector<TextureChoice> textures(10);
  for (int digit = 0; digit < 10; ++digit) textures[static_cast<std::size_t>(digit)].digit = digit;
  // Slot 0 is the texture of type value 0 only when such atoms occur; slots 1 and up are
  // the types seen.
  if (types.counts[0] > 0) textures[0].slots.push_back(0);
  for (int slot = 1; slot <= types.typeCount; ++slot) {
    textures[static_cast<std::size_t>(textureDigit(slot))].slots.push_back(slot);
  }
  for (TextureChoice& texture : textures) {
    texture.colour =
        texture.slots.empty()
            ? TypeColour{paletteColour(texture.digit), {}}
            : typeColour(types.typeValues[static_cast<std::size_t>(texture.slots.front())],
                         texture.digit);
  }
  return textures;
}

SceneModel readModel(std::string_view baseName) {
  SceneModel model;
  resetTypes(model.types);
  openChannel(joinText(baseName, ".dat"), kDataChannel, ChannelMode::Read);
  Text line;
  AtomRecord atom;
  while (atEnd(kDataChannel) == 0) {
    selectInput(kDataChannel);
    readLine(line);
    if (!readAtomLine(line, atom)) continue;
    classifyType(model.types, atom.typeValue);
    widenExtents(model.extents, atom.x, atom.y, atom.z, atom.radius);
    ++model.atoms;
  }
  return model;
}

std::string nameOnDisk(std::string_view fileName) {
  const FileName parsed = parseFileName(fileName);
  const std::string path = hostPath(parsed);
  // The null device has no name in the directory; keep the name as given.
  if (path == kNullDevicePath) return parsed.given.back();
  return path.substr(path.rfind('/') + 1);
}

std::vector<std::string> sceneLines(const SceneModel& model, std::string_view sceneName,
                                    std::string_view includeName, int width, int height) {
  const Framing framing = frameModel(model.extents, model.atoms, width, height);
  const std::string size = "+W" + std::to_string(width) + " +H" + std::to_string(height);
  std::vector<std::string> lines{
      "// The scene for " + std::string(includeName) + ", written by sphergen-scene.",
      "// Render it in the directory of both files (POV-Ray looks for include files in",
      "// the working directory):",
      "//   povray +I" + std::string(sceneName) + " " + size,
      "//",
      "// " + count(model.atoms, "atom") + ", " + count(model.types.typeCount, "type") + ".",
  };
  if (model.atoms == 0) lines.push_back("// No atoms: the camera frames the box from -1 to 1.");
  lines.insert(lines.end(), {
      "",
      "#version 3.7;",
      "global_settings { assumed_gamma 1.0 }",
      "background { color srgb <0.0600, 0.0700, 0.1000> }",
      "",
      "// The box that the picture holds: the model's extents (which always include the",
      "// origin) widened by the largest radius.",
      "//   from " + vector3(framing.boxLow) + " to " + vector3(framing.boxHigh),
      "camera {",
      "  perspective",
      "  location " + vector3(framing.camera),
      "  right x*" + decimal(framing.aspect),
      "  up y",
      "  angle " + decimal(kViewAngle),
      "  look_at " + vector3(framing.lookAt),
      "}",
      "light_source { " + vector3(framing.keyLight) + " color rgb 1 }",
      "light_source { " + vector3(framing.fillLight) + " color rgb 0.35 shadowless }",
      "",
      "// One texture per digit. An atom's texture is molo and the first digit of its",
      "// type's slot: slot 10 shows as molo1 like slot 1, 11 to 19 as molo1 too, 20 to 29",
      "// as molo2, and so on. So a texture takes the colour of the first slot that shows",
      "// as it, and the slots that share it are listed beside it. Whole type values from",
      "// 1 to 118 are atomic numbers and have their element's colour.",
      "#declare Sphergen_Finish = finish { ambient 0.1 diffuse 0.7 specular 0.4 roughness 0.02 }",
  });
  for (const TextureChoice& texture : chooseTextures(model.types)) {
    lines.push_back(textureComment(model.types, texture));
    lines.push_back("#declare molo" + std::to_string(texture.digit) +
                    " = texture { pigment { color srgb " + colour(texture.colour.colour) +
                    " } finish { Sphergen_Finish } }");
  }
  lines.insert(lines.end(), {
      "",
      "// The include file is written in the scene language of POV-Ray 1.0 (its vectors",
      "// have no commas): read it in that version, then switch back.",
      "#declare Saved_Version = version;",
      "#version 1.0;",
      "#include \"" + std::string(includeName) + "\"",
      "#version Saved_Version;",
  });
  return lines;
}

void writeScene(std::string_view baseName, const std::vector<std::string>& lines) {
  openChannel(joinText(baseName, ".pov"), kSceneChannel, ChannelMode::Write);
  for (const std::string& line : lines) {
    selectOutput(kSceneChannel);
    writeText(line, true);
  }
}

}  // namespace sg
