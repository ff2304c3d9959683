/*
 * Words a note for each texture that several slots share: sharedTextureNotes takes the groups from
 * chooseTextures, passes over those with fewer than two slots, and names the first slot as the
 * source of the colour.
 */
#include "scene/shared_textures.h"

#include "scene/colours.h"
#include "scene/scene_file.h"
#include "services/numbers/digits.h"
#include "services/text/text.h"

namespace sg {

namespace {

// "10 (Cl)", or "10 (type 3.5)" for a type value that is no atomic number.
std::string slotName(const AtomTypeTable& types, int slot) {
  const float value = types.typeValues[static_cast<std::size_t>(slot)];
  const TypeColour colour = typeColour(value, textureDigit(slot));
  const std::string what = colour.element.empty()
                               ? "type " + std::string(trimLeft(numberText(value)))
                               : std::string(colour.element);
  return std::to_string(slot) + " (" + what + ")";
}

}  // namespace

std::vector<std::string> sharedTextureNotes(const AtomTypeTable& types) {
  std::vector<std::string> notes;
  for (const TextureChoice& texture : chooseTextures(types)) {
    if (texture.slots.size() < 2 || texture.slots.front() == 0) continue;
    std::string list;
    for (std::size_t i = 1; i < texture.slots.size(); ++i) {
      // "and" goes before the last slot only: 10, 11 and 12 become "10 (Cl), 11 (Br) and 12 (Na)".
      if (i > 1) list += i + 1 == texture.slots.size() ? " and " : ", ";
      list += slotName(types, texture.slots[i]);
    }
    // Two slots mean one besides the first, so the note is singular: "slot 10 (Cl) shows".
    const bool one = texture.slots.size() == 2;
    notes.push_back((one ? "slot " : "slots ") + list + (one ? " shows" : " show") + " as molo" +
                    std::to_string(texture.digit) + ", in the colour of slot " +
                    slotName(types, texture.slots.front()));
  }
  return notes;
}

}  // namespace sg
