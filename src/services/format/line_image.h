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
#include <utility>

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

// Constexpr, so that a constant pattern's image, and with it every field's layout, is a
// constant that layImage's steps fold in.
constexpr LineImage lineImage(std::string_view pattern, std::string_view characters,
                              std::string_view ending) {
  LineImage image;
  image.length = pattern.size() + ending.size();
  if (image.length > kMaxImageLine) return image;
  for (std::size_t i = 0; i < pattern.size(); ++i) image.bytes[i] = pattern[i];
  for (std::size_t i = 0; i < ending.size(); ++i) image.bytes[pattern.size() + i] = ending[i];
  std::size_t numbers = 0;
  std::size_t texts = 0;
  for (std::size_t position = 0; position < pattern.size();) {
    if (pattern[position] != '#' && pattern[position] != '!') {
      ++position;
      continue;
    }
    const auto at = static_cast<std::uint32_t>(position);
    const FieldSpec spec = scanPatternField(pattern, position);
    if (spec.kind == FieldKind::OneCharacter) {
      // putItems shows an empty text as a blank.
      image.bytes[at] = texts < characters.size() ? characters[texts] : ' ';
      ++texts;
      continue;
    }
    if (spec.kind != FieldKind::Numeric || numbers == kImageFields) return image;
    const SingleLayout layout = singleLayout(spec);
    // A field whose usual text fitDigits does not give, or whose writes would pass the
    // image's room.
    if (layout.limit == 0 || at + kFitRoom > kImageRoom ||
        at + layout.length + kImageSlack > kImageRoom) {
      return image;
    }
    image.fields[numbers++] = {spec, layout, at};
  }
  image.usable = numbers == kImageFields && texts == characters.size();
  return image;
}

namespace image_detail {

// Field I of the line: false when its value's text is not as wide as the field.
template <std::size_t I>
[[gnu::always_inline]] inline bool layField(const LineImage& image, const FixedDigits* fixed,
                                            char* out) {
  const LineImage::Field& field = image.fields[I];
  if (!fitDigits(fixed[I], field.spec, field.layout, out + field.at)) return false;
  // fitDigits writes up to kFitRoom bytes from the field's start, at most
  // 8 − decimals <= kImageSlack past its end: the image's bytes there are put back (a
  // later field's are then overwritten by its own text).
  const std::size_t after = field.at + field.layout.length;
  std::memcpy(out + after, image.bytes.data() + after, kImageSlack);
  return true;
}

template <std::size_t... I>
[[gnu::always_inline]] inline std::size_t layFields(const LineImage& image, const float* values,
                                                    char* out, std::index_sequence<I...>) {
  // Every value's fixed digits first: a value that toFixedDigits does not serve leaves the
  // line before anything is written.
  FixedDigits fixed[kImageFields];
  // (All four evaluated, without a branch between them.)
  const unsigned served =
      (static_cast<unsigned>(toFixedDigits(values[I], image.fields[I].layout.scale, fixed[I])) &
       ...);
  if (served == 0) return 0;
  std::memcpy(out, image.bytes.data(), kMaxImageLine);
  if (!(layField<I>(image, fixed, out) && ...)) return 0;
  return image.length;
}

}  // namespace image_detail

// The line with `values` in its fields at `out` (kImageRoom bytes); its length, or 0 when a
// value's text is not as wide as its field (what it wrote at `out` is then no one's).
[[gnu::always_inline]] inline std::size_t layImage(const LineImage& image, const float* values,
                                                   char* out) {
  return image_detail::layFields(image, values, out, std::make_index_sequence<kImageFields>{});
}

}  // namespace sg
