// The pixels of a PNG that sphergen-scene --render wrote, alpha included, read with libpng
// where the scene tool was built with it; and the resolution that the PNG records, read
// from its chunks.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace sg::test {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::array<int, 4>> pixels;  // red, green, blue, alpha, 0 to 255, by rows
};

// Whether readPng can read pixels in this build.
bool canReadPng();

// The pixels of `png` as 8-bit RGBA (alpha 255 where the PNG has none); an empty image for
// bytes that are no PNG, or without libpng.
RgbaImage readPng(const std::string& png);

// What a PNG's chunks before its pixels say: its size (IHDR) and, where it has a pHYs chunk,
// its pixels per unit across and up and the unit (1: the metre). Zeros for bytes that are no
// PNG.
struct PngResolution {
  unsigned across = 0;
  unsigned up = 0;
  int unit = 0;
};
struct PngHeader {
  int width = 0;
  int height = 0;
  std::optional<PngResolution> resolution;
};
PngHeader pngHeader(const std::string& png);

}  // namespace sg::test
