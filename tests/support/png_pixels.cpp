/*
 * Reads pixels through libpng where SPHERGEN_LIBPNG is defined; otherwise readPng gives an empty
 * image, which canReadPng announces. pngHeader walks the chunks itself, so it works in either
 * build, and it does not check their CRCs.
 */
#include "support/png_pixels.h"

#include <cstdint>

#ifdef SPHERGEN_LIBPNG
#include <png.h>
#endif

namespace sg::test {

namespace {

// The caller makes sure that four bytes follow `at`; 0, 0, 2, 128 give 640.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

#ifdef SPHERGEN_LIBPNG

bool canReadPng() { return true; }

RgbaImage readPng(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return {};
  // Set between the two calls: the first fills in the file's own format, and this one makes the
  // second convert to four bytes a pixel and sizes the buffer to match.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> samples(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return {};
  }
  RgbaImage result;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  for (std::size_t i = 0; i + 3 < samples.size(); i += 4) {
    result.pixels.push_back({samples[i], samples[i + 1], samples[i + 2], samples[i + 3]});
  }
  return result;
}

#else

bool canReadPng() { return false; }

RgbaImage readPng(const std::string&) { return {}; }

#endif

PngHeader pngHeader(const std::string& png) {
  PngHeader header;
  if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return header;
  // The signature, then chunks of a length, a type, the data and a CRC; pHYs comes before
  // the first IDAT.
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const std::uint32_t length = bigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    // The 12 bytes are length, type and CRC. A chunk cut short ends the walk, so the reads below
    // stay inside `png`.
    if (at + 12 + std::size_t{length} > png.size() || type == "IDAT" || type == "IEND") break;
    if (type == "IHDR" && length >= 8) {
      header.width = static_cast<int>(bigEndian(png, at + 8));
      header.height = static_cast<int>(bigEndian(png, at + 12));
    }
    if (type == "pHYs" && length == 9) {
      header.resolution = PngResolution{bigEndian(png, at + 8), bigEndian(png, at + 12),
                                        static_cast<unsigned char>(png[at + 16])};
    }
    // An IHDR of 13 bytes at 8 puts the next chunk at 33.
    at += 12 + std::size_t{length};
  }
  return header;
}

}  // namespace sg::test
