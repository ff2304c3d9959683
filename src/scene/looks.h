// How a scene's picture looks beyond the model itself: the background it stands on (a colour,
// or none at all: transparent), the depth cue that fades the far atoms toward that
// background, and how finely POV-Ray samples the picture (its quality).
//
//   renderOptions(Quality::Normal, false)  -> "+A -D"
//   renderOptions(Quality::Draft, true)    -> "-A -D +UA"
//   depthCue({0, 0, 0}, -7.5, 15)          -> fog_offset -7.5, fog_alt 5, distance 12
//   depthCue({1, 1, 1}, -7.5, 15)          -> fog_offset 0, fog_alt 0.5, distance 15
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scene/colours.h"

namespace sg {

// draft: quick to look at (no antialiasing, a coarse soft shadow); normal: the picture as it
// has always been made; final: antialiasing that samples edges more finely and a soft
// shadow of more samples, for print.
enum class Quality : std::uint8_t { Draft, Normal, Final };

// "draft", "normal", "final"; nullopt for any other text.
std::optional<Quality> qualityNamed(std::string_view text);

// The grid of the key light's area light, as the scene writes it before "circular orient":
// "2, 2 adaptive 0", "4, 4 adaptive 0", "8, 8 adaptive 0". adaptive 0 samples the whole grid
// wherever a shadow is soft; a higher level starts from the corners only and misses the
// small shadows that neighbouring atoms cast on each other.
std::string_view areaLightSamples(Quality quality);

// POV-Ray's options after +W and +H, one per element: the antialiasing of the quality
// ("-A"; "+A", the default threshold 0.3; "+A0.1 +AM2 +R3", the adaptive method to depth 3
// at a lower threshold), "-D" (no preview window), and for a transparent background "+UA"
// (the picture's alpha channel).
std::vector<std::string> renderArguments(Quality quality, bool transparent);

// The same, blank-separated, for the render command in the scene's comment.
std::string renderOptions(Quality quality, bool transparent);

// The background of a transparent picture: black, transmitting everything, so that with +UA
// POV-Ray writes it as alpha 0 and keeps its colour out of the atoms' edges.
constexpr std::string_view kTransparentBackground = "color srgbt <0, 0, 0, 1>";

// The depth cue: a ground fog of the background's colour whose "up" is the direction toward
// the viewer, with its floor (fog_offset) at a height along it, fog_alt the height over which
// it thins above the floor, and distance its thickness (POV-Ray's fog keywords).
struct DepthCue {
  double offset = 0;
  double alt = 0;
  double distance = 0;
  // On black the fog starts at the back of the atoms and thins out toward the front; on any
  // other colour it fills the back half only (see depthCue).
  bool backHalf = false;
};

// The depth cue on `background` for the atoms' box, whose back lies at height `back` along
// the direction toward the viewer and which is `depth` deep.
//
// POV-Ray mixes the fog into the atoms' colour in linear light. Toward black that darkens
// the front atoms by a few per cent, which is hardly seen; toward white the same small share
// lifts every dark channel a long way (caffeine's nearest oxygen's green and blue from 8 to
// 91 of 255), so the nearest atoms would lose their colour. So on any background but black
// the fog's floor is in the middle of the box, thinning within a thirtieth of the depth above
// it: the back half fades toward the background about as far as on black, and the front half
// keeps its colours (0.2% fog at the front).
DepthCue depthCue(const Rgb& background, double back, double depth);

}  // namespace sg
