/*
 * Turns a paper length and a dot density into whole pixels and stores them in the options. The
 * length is parsed to inches, multiplied by the dpi and rounded; the limits are tested before
 * either side is stored, so an error leaves the options unchanged.
 */
#include "scene/print_size.h"

#include <array>
#include <charconv>
#include <cmath>

namespace sg {

namespace {

struct Unit {
  std::string_view suffix;
  double perInch;  // how many of the unit make an inch
};

constexpr std::array<Unit, 3> kUnits{{{"cm", 2.54}, {"mm", 25.4}, {"in", 1}}};

// The pixels of `inches` at `dpi`, to the nearest (a half away from zero); large enough to
// be refused when the product is beyond any picture.
long long pixelsFor(double inches, int dpi) {
  const double pixels = inches * dpi;
  // The cap keeps llround() away from a product that a long long cannot hold, including infinity.
  if (!(pixels < 1e9)) return 1'000'000'000;
  return std::llround(pixels);
}

}  // namespace

std::optional<double> lengthInInches(std::string_view text) {
  for (const Unit& unit : kUnits) {
    if (!text.ends_with(unit.suffix)) continue;
    const std::string_view number = text.substr(0, text.size() - unit.suffix.size());
    double value = 0;
    const auto [end, status] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars() skips no leading blanks, and the test of `end` refuses leftovers: "10 cm"
    // leaves "10 ", whose parse stops before the blank. "infcm" parses as a number and is refused
    // by isfinite().
    if (number.empty() || status != std::errc{} || end != number.data() + number.size() ||
        !std::isfinite(value) || !(value > 0)) {
      return std::nullopt;
    }
    return value / unit.perInch;
  }
  return std::nullopt;
}

std::string applyPrintSize(SceneOptions& options) {
  if (options.size.empty()) return {};
  if (options.widthGiven) {
    return "--size and --width both give the picture's width: give one of them";
  }
  const std::optional<double> inches = lengthInInches(options.size);
  if (!inches) return "--size takes a length such as 10cm, 85mm or 4in";
  const SceneOptions defaults;
  const long long width = pixelsFor(*inches, options.dpi);
  // The height follows from the rounded width, not from the length: 1181 * 480 / 640 = 885.75, so
  // 886.
  const long long height = options.heightGiven
                               ? options.height
                               : std::llround(static_cast<double>(width) * defaults.height /
                                              static_cast<double>(defaults.width));
  const std::string at = "--size " + options.size + " at " + std::to_string(options.dpi) + " dpi";
  if (width < 1 || height < 1) {
    return at + " is less than a pixel; give a longer size or a higher --dpi";
  }
  if (width > kMaxPictureSide || height > kMaxPictureSide) {
    return at + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; a picture has at most " + std::to_string(kMaxPictureSide) +
           " on a side, so give a shorter size or a lower --dpi";
  }
  options.width = static_cast<int>(width);
  options.height = static_cast<int>(height);
  return {};
}

}  // namespace sg
