// A line of four numbers laid out over a copy of its pattern, from the singles' bits.
//
// lineImage(pattern, characters, ending) takes apart, once, a pattern of exactly four
// numeric fields of up to eight digits each and any number of one-character fields, whose
// characters are fixed (`characters`, in order), and keeps the whole line, `ending`
// included, as an image. layImage(image, values, out) then writes that line with the four
// values in their fields, the bytes that putItems writes for the same items, for the usual
// values: those whose text is exactly as wide as the field (toFixedDigits and fitDigits
// serve them). For any other value it returns 0 and the caller lays the line out the
// general way. It is the object line's layout with nothing to decide per line but the
// numbers: no items, no kinds, no pieces.
//
// Example: the image of "<##.# ###> !" with "x" and "\n", values 1.25, -3 (two fields
// only, for the example) -> " 1.3  -3> x\n".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "services/format/field_layout.h"
#include "services/format/format_pattern.h"
#include "services/format/single_layout.h"
#include "services/numbers/digits.h"

namespace sg {

inline constexpr std::size_t kImageFields = 4;
// The longest line an image holds, and the bytes layImage may write at `out`: the line
// and up to kImageSlack bytes past it, left to be overwritten.
inline constexpr std::size_t kMaxImageLine = 112;
inline constexpr std::size_t kImageSlack = 16;
inline constexpr std::size_t kImageRoom = kMaxImageLine + kImageSlack;

struct LineImage {
  bool usable = false;  // the pattern has the shape above and fits kMaxImageLine
  std::size_t length = 0;
  std::array<char, kImageRoom> bytes{};  // the line, then zeros
  struct Field {
    FieldSpec spec;
    SingleLayout layout;
    std::uint32_t at = 0;  // where the field starts in the line
  };
  std::array<Field, kImageFields> fields{};
};

LineImage lineImage(std::string_view pattern, std::string_view characters, std::string_view ending);

// The line with `values` in its fields at `out` (kImageRoom bytes); its length, or 0 when a
// value's text is not as wide as its field (what it wrote at `out` is then no one's).
[[gnu::always_inline]] inline std::size_t layImage(const LineImage& image, const float* values,
                                                   char* out) {
  // Every value's fixed digits first: a value that toFixedDigits does not serve leaves the
  // line before anything is written.
  FixedDigits fixed[kImageFields];
  bool served = true;
  for (std::size_t i = 0; i < kImageFields; ++i) {
    served &= toFixedDigits(values[i], image.fields[i].layout.scale, fixed[i]);
  }
  if (!served) return 0;
  std::memcpy(out, image.bytes.data(), kMaxImageLine);
  for (std::size_t i = 0; i < kImageFields; ++i) {
    const LineImage::Field& field = image.fields[i];
    if (!fitDigits(fixed[i], field.spec, field.layout, out + field.at)) return 0;
    // fitDigits writes up to kFitRoom bytes from the field's start, at most
    // 8 − decimals <= kImageSlack past its end: the image's bytes there are put back (a
    // later field's are then overwritten by its own text).
    const std::size_t after = field.at + field.layout.length;
    std::memcpy(out + after, image.bytes.data() + after, kImageSlack);
  }
  return image.length;
}

}  // namespace sg
