#include "scene/png_resolution.h"

#include <cmath>

#ifdef SPHERGEN_LIBPNG
#include <png.h>

#include <csetjmp>
#include <cstring>
#endif

namespace sg {

unsigned pixelsPerMetre(int dpi) {
  return static_cast<unsigned>(std::lround(static_cast<double>(dpi) / 0.0254));
}

#ifndef SPHERGEN_LIBPNG

bool recordsResolution() { return false; }

std::optional<std::string> withResolution(std::string_view, int) { return std::nullopt; }

#else

bool recordsResolution() { return true; }

namespace {

// libpng reports a failure by a longjmp to the setjmp of its caller, so the functions
// between the two hold nothing with a destructor: the source is plain bytes, and the
// sink's append catches what it throws before it reports the failure.
struct Source {
  const unsigned char* bytes;
  std::size_t size;
  std::size_t at;
};

void readBytes(png_structp png, png_bytep into, png_size_t count) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (count > source->size - source->at) png_error(png, "the PNG ends early");
  std::memcpy(into, source->bytes + source->at, count);
  source->at += count;
}

void writeBytes(png_structp png, png_bytep bytes, png_size_t count) {
  auto* sink = static_cast<std::string*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    sink->append(reinterpret_cast<const char*>(bytes), count);
  } catch (...) {
    failed = true;
  }
  if (failed) png_error(png, "out of memory");
}

void flushNothing(png_structp) {}

// Warnings (an unknown chunk, a CRC of an ancillary chunk) do not stop the copy.
void ignoreWarning(png_structp, png_const_charp) {}

// The chunks beside the pixels that the copy keeps, from the reader's info to the
// writer's.
void copyChunks(png_structp reader, png_infop from, png_structp writer, png_infop to) {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0, compression = 0, filter = 0;
  png_get_IHDR(reader, from, &width, &height, &depth, &colourType, &interlace, &compression,
               &filter);
  png_set_IHDR(writer, to, width, height, depth, colourType, interlace, compression, filter);
  png_colorp palette = nullptr;
  int colours = 0;
  if (png_get_PLTE(reader, from, &palette, &colours) != 0) {
    png_set_PLTE(writer, to, palette, colours);
  }
  png_bytep alphas = nullptr;
  int transparent = 0;
  png_color_16p transparentColour = nullptr;
  if (png_get_tRNS(reader, from, &alphas, &transparent, &transparentColour) != 0) {
    png_set_tRNS(writer, to, alphas, transparent, transparentColour);
  }
  png_color_16p background = nullptr;
  if (png_get_bKGD(reader, from, &background) != 0) png_set_bKGD(writer, to, background);
  png_fixed_point gamma = 0;
  if (png_get_gAMA_fixed(reader, from, &gamma) != 0) png_set_gAMA_fixed(writer, to, gamma);
  int intent = 0;
  const bool sRgb = png_get_sRGB(reader, from, &intent) != 0;
  if (sRgb) png_set_sRGB(writer, to, intent);
  // libpng reports the primaries that an sRGB chunk implies as a cHRM chunk: only one that
  // the picture has beside no sRGB is its own.
  png_fixed_point white[2], red[2], green[2], blue[2];
  if (!sRgb && png_get_cHRM_fixed(reader, from, &white[0], &white[1], &red[0], &red[1], &green[0],
                                  &green[1], &blue[0], &blue[1]) != 0) {
    png_set_cHRM_fixed(writer, to, white[0], white[1], red[0], red[1], green[0], green[1], blue[0],
                       blue[1]);
  }
  png_charp profileName = nullptr;
  int profileCompression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(reader, from, &profileName, &profileCompression, &profile, &profileLength) !=
      0) {
    png_set_iCCP(writer, to, profileName, profileCompression, profile, profileLength);
  }
  png_color_8p significant = nullptr;
  if (png_get_sBIT(reader, from, &significant) != 0) png_set_sBIT(writer, to, significant);
  png_int_32 offsetX = 0, offsetY = 0;
  int offsetUnit = 0;
  if (png_get_oFFs(reader, from, &offsetX, &offsetY, &offsetUnit) != 0) {
    png_set_oFFs(writer, to, offsetX, offsetY, offsetUnit);
  }
  png_timep time = nullptr;
  if (png_get_tIME(reader, from, &time) != 0) png_set_tIME(writer, to, time);
  png_textp text = nullptr;
  int texts = 0;
  if (png_get_text(reader, from, &text, &texts) > 0) png_set_text(writer, to, text, texts);
}

// Reads `png` whole and writes it into `out` with a pHYs chunk of `metre` pixels per metre
// on both axes; false when libpng cannot read or write it.
bool rewrite(std::string_view png, png_uint_32 metre, std::string& out) {
  Source source{reinterpret_cast<const unsigned char*>(png.data()), png.size(), 0};
  png_structp reader =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
  png_infop readInfo = reader == nullptr ? nullptr : png_create_info_struct(reader);
  png_structp writer =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignoreWarning);
  png_infop writeInfo = writer == nullptr ? nullptr : png_create_info_struct(writer);
  const auto finish = [&](bool done) {
    png_destroy_read_struct(&reader, &readInfo, nullptr);
    png_destroy_write_struct(&writer, &writeInfo);
    return done;
  };
  if (readInfo == nullptr || writeInfo == nullptr) return finish(false);
  if (setjmp(png_jmpbuf(reader)) != 0) return finish(false);
  png_set_read_fn(reader, &source, readBytes);
  png_read_png(reader, readInfo, PNG_TRANSFORM_IDENTITY, nullptr);
  // The reader only hands out what it read from here on; the writer may fail.
  if (setjmp(png_jmpbuf(writer)) != 0) return finish(false);
  copyChunks(reader, readInfo, writer, writeInfo);
  png_set_pHYs(writer, writeInfo, metre, metre, PNG_RESOLUTION_METER);
  png_set_rows(writer, writeInfo, png_get_rows(reader, readInfo));
  png_set_write_fn(writer, &out, writeBytes, flushNothing);
  png_write_png(writer, writeInfo, PNG_TRANSFORM_IDENTITY, nullptr);
  return finish(true);
}

}  // namespace

std::optional<std::string> withResolution(std::string_view png, int dpi) {
  std::string out;
  if (!rewrite(png, pixelsPerMetre(dpi), out)) return std::nullopt;
  return out;
}

#endif

}  // namespace sg
