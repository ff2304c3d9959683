#include "scene/looks.h"

#include <array>

namespace sg {

namespace {

struct QualityEntry {
  Quality quality;
  std::string_view name;
  std::string_view areaLight;
  std::vector<std::string_view> antialias;
};

// Normal is the look that the scene has always had. Measured on the bundled protein at
// 640 x 480 against a render of 32 x 32 light samples and antialiasing to depth 4 at
// threshold 0 (BENCHMARKS.md): draft traces in under a third of normal's time, final comes
// 7 dB closer to that render for about three times normal's work.
const std::array<QualityEntry, 3> kQualities{{
    {Quality::Draft, "draft", "2, 2 adaptive 0", {"-A"}},
    {Quality::Normal, "normal", "4, 4 adaptive 0", {"+A"}},
    {Quality::Final, "final", "8, 8 adaptive 0", {"+A0.1", "+AM2", "+R3"}},
}};

const QualityEntry& entryOf(Quality quality) {
  for (const QualityEntry& entry : kQualities) {
    if (entry.quality == quality) return entry;
  }
  return kQualities[1];
}

// The fog on black: its floor at the back of the atoms' box, thinning over a third of the
// depth, a fog of 0.8 depths' thickness: the far atoms fade a little.
constexpr double kAltDivisorOnBlack = 3;
constexpr double kDistanceOnBlack = 0.8;
// The fog on another colour: its floor halfway up the box, thinning within a thirtieth of
// the depth, one depth thick. At the back the fog's share is then 1 - exp(-(1/2 + 1/30)),
// 41% (on black, 1 - exp(-(1/3) / 0.8), 34%); at the front, (1/30) / (1 + 15) of a depth,
// 0.2%.
constexpr double kFloorOnColour = 0.5;
constexpr double kAltDivisorOnColour = 30;
constexpr double kDistanceOnColour = 1.0;

}  // namespace

std::optional<Quality> qualityNamed(std::string_view text) {
  for (const QualityEntry& entry : kQualities) {
    if (entry.name == text) return entry.quality;
  }
  return std::nullopt;
}

std::string_view areaLightSamples(Quality quality) { return entryOf(quality).areaLight; }

std::vector<std::string> renderArguments(Quality quality, bool transparent) {
  std::vector<std::string> args;
  for (const std::string_view option : entryOf(quality).antialias) args.emplace_back(option);
  args.emplace_back("-D");
  if (transparent) args.emplace_back("+UA");
  return args;
}

std::string renderOptions(Quality quality, bool transparent) {
  std::string text;
  for (const std::string& option : renderArguments(quality, transparent)) {
    if (!text.empty()) text += ' ';
    text += option;
  }
  return text;
}

DepthCue depthCue(const Rgb& background, double back, double depth) {
  if (background.red == 0 && background.green == 0 && background.blue == 0) {
    return {back, depth / kAltDivisorOnBlack, depth * kDistanceOnBlack, false};
  }
  return {back + depth * kFloorOnColour, depth / kAltDivisorOnColour, depth * kDistanceOnColour,
          true};
}

}  // namespace sg
