/*
 * Finds povray on PATH, runs it on a scene through the harness and turns the PPM it writes into
 * numbers. The run works in the scene's directory, so the bare input and output names resolve
 * there. readPpm loads the whole picture and moves one offset through the header's words and on to
 * the samples.
 */
#include "support/picture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace sg::test {

namespace fs = std::filesystem;

Image readPpm(const fs::path& path) {
  const std::string bytes = readFile(path);
  std::size_t at = 0;
  // Gives the next header word and leaves `at` on the byte that ended it; at the end of the file
  // the word is empty.
  const auto token = [&]() {
    for (;;) {
      while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
        continue;
      }
      break;
    }
    const std::size_t start = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return bytes.substr(start, at - start);
  };
  Image image;
  if (token() != "P6") return image;
  image.width = std::stoi(token());
  image.height = std::stoi(token());
  const int maximum = std::stoi(token());
  // Skips exactly one byte: a first sample of 10 or 32 looks like a blank and must not be lost.
  ++at;
  const std::size_t sampleBytes = maximum > 255 ? 2 : 1;
  const std::size_t count =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  // Checked once here, so that the loop can index the samples without further checks.
  if (bytes.size() < at + count * 3 * sampleBytes) return Image{};
  for (std::size_t i = 0; i < count; ++i) {
    std::array<int, 3> pixel{};
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t p = at + (i * 3 + c) * sampleBytes;
      int value = static_cast<unsigned char>(bytes[p]);
      if (sampleBytes == 2) value = value * 256 + static_cast<unsigned char>(bytes[p + 1]);
      // Scaled to 0 to 255, rounding down: bytes 128 and 0 with maximum 65535 make 32768, which
      // becomes 127.
      pixel[c] = value * 255 / maximum;
    }
    image.pixels.push_back(pixel);
  }
  return image;
}

namespace {

fs::path povrayOnPath() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path == nullptr ? "" : path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / "povray";
    std::error_code error;
    // With the error argument, a PATH entry that cannot be examined counts as no match instead of
    // throwing.
    if (fs::is_regular_file(candidate, error)) return candidate;
    // The last entry has no colon; npos + 1 would wrap to 0 and repeat that entry forever.
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return {};
}

}  // namespace

Render render(const fs::path& dir, const std::string& name, int width, int height) {
  const fs::path povray = povrayOnPath();
  if (povray.empty()) {
    ADD_FAILURE() << "povray is not installed; install Debian's package povray "
                     "(CI installs it from .ci/packages/scene.txt)";
    return {};
  }
  Render result;
  result.run = runProgram(povray, {.args = {"+I" + name + ".pov", "+O" + name + ".ppm", "+FP",
                                            "+W" + std::to_string(width),
                                            "+H" + std::to_string(height), "-D", "-P", "+Q9"},
                                   .dir = dir});
  result.image = readPpm(dir / (name + ".ppm"));
  return result;
}

}  // namespace sg::test
