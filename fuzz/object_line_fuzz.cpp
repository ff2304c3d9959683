// The object line laid over its image against the statement's own layout.
//
// Input: 16 bytes, the bits of the four singles x, y, z and the radius (little-endian),
// then one byte for the texture character. Shorter inputs are padded with zeros.
//
// Checks: layImage and layImageByWords each either decline the line or write exactly the
// bytes that putItems writes for the same items; each declines only a line one of whose fields is not as wide as
// the pattern's (a "%" form, or a sign that finds no blank), or one with a value that the
// field layout leaves to the digit form (below 2^-37 in magnitude, or not finite).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/include_templates.h"
#include "services/format/format_template.h"
#include "services/format/line_image.h"

namespace {

[[noreturn]] void fail(const char* what, const float* values, std::string_view laid,
                       std::string_view expected) {
  std::fprintf(stderr, "object line property broken: %s\n  values %.9g %.9g %.9g %.9g\n", what,
               static_cast<double>(values[0]), static_cast<double>(values[1]),
               static_cast<double>(values[2]), static_cast<double>(values[3]));
  std::fprintf(stderr, "  laid     \"%.*s\"\n  expected \"%.*s\"\n", static_cast<int>(laid.size()),
               laid.data(), static_cast<int>(expected.size()), expected.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  unsigned char input[17] = {};
  std::memcpy(input, bytes, size < sizeof input ? size : sizeof input);
  float values[sg::kImageFields];
  std::memcpy(values, input, sizeof values);
  const char texture[2] = {static_cast<char>(input[16] % 10 + '0'), '\0'};

  sg::FormatTemplate statement;
  sg::Text line;
  sg::beginTemplate(statement, sg::kObjectTemplate, sg::textSink(line));
  const sg::TemplateItem items[] = {{values[0], {}, false},
                                    {values[1], {}, false},
                                    {values[2], {}, false},
                                    {values[3], {}, false},
                                    {0, std::string_view(texture, 1), true}};
  sg::putItems(statement, items);
  const std::string_view expected = line;

  const sg::LineImage image = sg::lineImage(sg::kObjectTemplate, texture, "\r\n");
  if (!image.usable) fail("the object pattern has no image", values, "", expected);
  bool left = expected.size() != sg::kObjectTemplate.size() + 2;
  for (const float value : values) {
    left = left || !std::isfinite(value) || (value != 0 && std::fabs(value) < 0x1p-37F);
  }
  char out[sg::kImageRoom];
  // By words, as every machine lays it, and by layImage: by lanes where the machine has them.
  for (const bool lanes : {false, true}) {
    const std::size_t length =
        lanes ? sg::layImage(image, values, out) : sg::layImageByWords(image, values, out);
    const std::string_view laid(out, length);
    if (length != 0 && laid != expected) fail("the image's line differs", values, laid, expected);
    if (length == 0 && !left) {
      fail("the image declined a line whose fields fit", values, laid, expected);
    }
  }
  return 0;
}
