/*
 * Reads a style from a data file's header and writes the scene lines for its bonds. readModelStyle
 * finds the style; bondLines declares one texture per distinct whole type value, coloured by
 * colourOfType or else typeColour, and includes the bonds' file after them, since POV-Ray needs a
 * texture declared before its use.
 */
#include "scene/styles.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "scene/scene_file.h"

namespace sg {

namespace {

constexpr std::string_view kColoursLine = "colours: ";
constexpr std::string_view kBondsLine = "bonds: ";
constexpr float kLargestColour = 16777215.0F;  // 0xFFFFFF

std::string decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", value + 0.0);
  return buffer;
}

}  // namespace

ModelStyle readModelStyle(const std::string& dataPath) {
  ModelStyle style;
  // Only a plain file is read: a FIFO or a device would hold the reading.
  std::error_code error;
  if (!std::filesystem::is_regular_file(dataPath, error)) return style;
  std::ifstream file(dataPath, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The header ends at the first line with the atom keyword, so the same words further down are
    // not taken as style lines.
    if (line.find(kAtomKeyword) != std::string::npos) break;
    if (line.starts_with(kColoursLine)) style.typesAreColours = true;
    if (line.starts_with(kBondsLine)) {
      // Without " (" the count is huge and substr takes the rest of the line; "bonds: A.inc (3
      // bonds)" gives "A.inc".
      const std::string name = line.substr(kBondsLine.size(), line.find(" (") - kBondsLine.size());
      // The bonds' file is beside the data file, named without a directory.
      if (!name.empty() && name.find_first_of("/\\") == std::string::npos) {
        const std::string path = (std::filesystem::path(dataPath).parent_path() / name).string();
        if (std::filesystem::is_regular_file(path, error)) style.bondsFile = path;
      }
    }
  }
  return style;
}

std::optional<Rgb> colourOfType(float typeValue) {
  // The negated test also turns away NaN, for which both comparisons are false. 16711680 is
  // 0xFF0000 and gives red 1, green 0 and blue 0.
  if (!(typeValue >= 1.0F && typeValue <= kLargestColour)) return std::nullopt;
  const auto whole = static_cast<std::uint32_t>(typeValue);
  if (static_cast<float>(whole) != typeValue) return std::nullopt;
  const auto component = [whole](int shift) { return ((whole >> shift) & 0xFFU) / 255.0; };
  return Rgb{component(16), component(8), component(0)};
}

std::string bondTextureName(float typeValue) {
  if (!(typeValue >= 0.0F && typeValue <= kLargestColour)) return {};
  const auto whole = static_cast<unsigned long>(typeValue);
  if (static_cast<float>(whole) != typeValue) return {};
  return "Sphergen_Bond_" + std::to_string(whole);
}

std::vector<std::string> bondLines(const AtomTypeTable& types, bool typesAreColours,
                                   const std::string& includeName) {
  std::vector<std::string> lines{
      "",
      "// The bonds: cylinders from atom to atom, each half in a texture of its atom's type",
      "// value, in the colour of that type's texture.",
  };
  std::set<std::string> declared;
  for (int slot = 1; slot <= types.typeCount; ++slot) {
    const float value = types.typeValues[static_cast<std::size_t>(slot)];
    const std::string name = bondTextureName(value);
    // When slots repeat a value, the first slot's colour stands and the name is declared once.
    if (name.empty() || !declared.insert(name).second) continue;
    // A value of 0 has a texture name but no colour from colourOfType, so it takes typeColour's
    // even when types are colours.
    const std::optional<Rgb> own = typesAreColours ? colourOfType(value) : std::nullopt;
    const Rgb c = own ? *own : typeColour(value, textureDigit(slot)).colour;
    lines.push_back("#declare " + name + " = texture { pigment { color srgb <" + decimal(c.red) +
                    ", " + decimal(c.green) + ", " + decimal(c.blue) +
                    "> } finish { Sphergen_Finish } }");
  }
  lines.push_back("#include \"" + includeName + "\"");
  return lines;
}

}  // namespace sg
