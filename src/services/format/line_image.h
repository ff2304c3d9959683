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

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define SG_IMAGE_LANES 1
#else
#define SG_IMAGE_LANES 0
#endif

namespace sg {

inline constexpr std::size_t kImageFields = 4;
// The longest line an image holds, and the bytes layImage may write at `out`: the line
// and up to kImageSlack bytes past it, left to be overwritten.
inline constexpr std::size_t kMaxImageLine = 112;
inline constexpr std::size_t kImageSlack = 16;
inline constexpr std::size_t kImageRoom = kMaxImageLine + kImageSlack;

struct LineImage {
  bool usable = false;  // the pattern has the shape above and fits kMaxImageLine
  bool lanes = false;   // usable, and no field has more than kMaxFixedDecimals decimals
  std::size_t length = 0;
  std::array<char, kImageRoom> bytes{};  // the line, then zeros
  struct Field {
    FieldSpec spec;
    SingleLayout layout;
    std::uint32_t at = 0;  // where the field starts in the line
    // For the lanes' steps (layImageInLanes), on a word whose bytes hold eight digits, the
    // field's before + decimals the last of them: 0xFF in the bytes that may turn blank
    // (`blankable`) and in the field's first byte (`first`); the image's bytes from the
    // field's digits on (`headTail`: the word at `at` without its first before + decimals
    // bytes) and from its decimals on (`pointTail`: the word after the point, without its
    // first `decimals` bytes).
    std::uint64_t blankable = 0;
    std::uint64_t first = 0;
    std::uint64_t headTail = 0;
    std::uint64_t pointTail = 0;
  };
  std::array<Field, kImageFields> fields{};
  std::size_t tailAt = 0;  // for the lanes' steps: where the last field's stores end
};
// The bytes of the image that the lanes' steps copy before the first field and after the
// last field's stores.
inline constexpr std::size_t kLaneCopy = 32;

namespace image_detail {

// The eight bytes of `bytes` from `at` on as a little-endian word.
constexpr std::uint64_t wordAt(const std::array<char, kImageRoom>& bytes, std::size_t at) {
  std::uint64_t word = 0;
  for (std::size_t i = 8; i-- > 0;) word = word << 8 | static_cast<unsigned char>(bytes[at + i]);
  return word;
}

}  // namespace image_detail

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
    image.fields[numbers++] = {spec, layout, at, 0, 0, 0, 0};
  }
  image.usable = numbers == kImageFields && texts == characters.size();
  if (!image.usable) return image;
  image.lanes = true;
  std::size_t covered = 0;  // the end of what the fields' stores write, in field order
  for (LineImage::Field& field : image.fields) {
    // The lanes' steps copy the image's first kLaneCopy bytes and the kLaneCopy from the
    // last field's stores on: the fields must follow each other (as lineImage finds them)
    // with no byte between them that their stores leave out.
    if (covered != 0 && field.at > covered) image.lanes = false;
    covered = field.at + static_cast<std::size_t>(field.spec.before) + 1 + 8;
    const int width = field.spec.before + field.spec.decimals;
    if (field.spec.decimals > kMaxFixedDecimals) image.lanes = false;
    const std::uint64_t digitBytes =
        width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
    field.blankable = (field.layout.leadBlanks >> 4) * 0xFF << field.layout.digitShift;
    field.first = std::uint64_t{0xFF} << field.layout.digitShift;
    field.headTail = image_detail::wordAt(image.bytes, field.at) & ~digitBytes;
    const std::size_t afterPoint = field.at + static_cast<std::size_t>(field.spec.before) + 1;
    field.pointTail = image_detail::wordAt(image.bytes, afterPoint) &
                      ~((std::uint64_t{1} << (8 * field.spec.decimals)) - 1);
  }
  image.tailAt = covered;
  if (image.fields[0].at > kLaneCopy || image.length > covered + kLaneCopy ||
      covered + kLaneCopy > image.length + kImageSlack) {
    image.lanes = false;
  }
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

// The line with `values` in its fields at `out` (kImageRoom bytes), field by field in the
// arithmetic of 64-bit words (toFixedDigits, fitDigits): its length, or 0 when a value's
// text is not as wide as its field (what it wrote at `out` is then no one's). Every machine
// has this form; layImage takes the lanes' form where the machine has one.
[[gnu::always_inline]] inline std::size_t layImageByWords(const LineImage& image,
                                                          const float* values, char* out) {
  return image_detail::layFields(image, values, out, std::make_index_sequence<kImageFields>{});
}

#if SG_IMAGE_LANES
namespace lane_detail {

// The eight digits of a field from a word of the lanes (its bytes the digits' values, the
// field's before + decimals the last of them) put into the line: the digits before the
// point from the field's start, the point, the decimals; the bytes after them stay the
// image's (headTail, pointTail), so that nothing past the field needs writing back.
[[gnu::always_inline]] inline void putField(const LineImage::Field& field, std::uint64_t word,
                                            char* out) {
  const std::uint64_t digits = word >> field.layout.digitShift;
  const std::uint64_t head = digits | field.headTail;
  char* const at = out + field.at;
  std::memcpy(at, &head, sizeof head);
  if (field.layout.pointShift != 0) {
    at[field.spec.before] = '.';
    const std::uint64_t tail = (digits >> field.layout.pointShift) | field.pointTail;
    std::memcpy(at + field.spec.before + 1, &tail, sizeof tail);
  } else if (field.spec.point) {
    at[field.spec.before] = '.';
  }
}

// Two fields' digits (one per 64-bit lane, byte values 0 to 9) as text: the leading zeros
// among the `blankable` bytes turned into blanks, a "-" in the last blank of a lane whose
// `negative` is all ones. `misplaced` gets 0xFF in the first byte of a negative lane that
// has no blank for its sign.
[[gnu::always_inline]] inline __m128i fieldTexts(__m128i digits, __m128i negative,
                                                 __m128i blankable, __m128i first,
                                                 __m128i& misplaced) {
  // Byte i of `seen` is 0 exactly when bytes 0 to i of its lane are zero digits: 0 minus
  // the lane's non-zero digits taken as 1 each is 0 below the lowest of them, and no byte
  // from it up is 0 (the borrow makes that one 0xFF, and each above is 0xFE or 0xFF).
  const __m128i zero = _mm_setzero_si128();
  const __m128i nonZero = _mm_andnot_si128(_mm_cmpeq_epi8(digits, zero), _mm_set1_epi8(1));
  const __m128i seen = _mm_sub_epi64(zero, nonZero);
  const __m128i blanks = _mm_and_si128(_mm_cmpeq_epi8(seen, zero), blankable);
  // The last blank: a blank whose next byte (the lane shifted down one byte) is none.
  const __m128i sign = _mm_and_si128(_mm_andnot_si128(_mm_srli_epi64(blanks, 8), blanks), negative);
  // The blanks form a prefix of the blankable bytes: there is one exactly when the first is.
  misplaced = _mm_and_si128(_mm_andnot_si128(blanks, negative), first);
  // "0" + digit; a blank is "0" − 0x10, a "-" a blank + 0x0D.
  const __m128i text = _mm_sub_epi8(_mm_or_si128(digits, _mm_set1_epi8('0')),
                                    _mm_and_si128(blanks, _mm_set1_epi8(0x10)));
  return _mm_add_epi8(text, _mm_and_si128(sign, _mm_set1_epi8(0x0D)));
}

// The kLaneCopy bytes of the image from `at` on, to the line (as two stores: a copy of
// this size would be left to a loop of small moves).
[[gnu::always_inline]] inline void copy(const LineImage& image, std::size_t at, char* out) {
  static_assert(kLaneCopy == 2 * sizeof(__m128i));
  const char* const from = image.bytes.data() + at;
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 16), second);
}

// A constant for a 16-bit multiply, kept from the compiler's folding: it would replace the
// one multiply instruction by several shifts and adds.
[[gnu::always_inline]] inline __m128i multiplier(short value) {
  __m128i lanes = _mm_set1_epi16(value);
  asm("" : "+x"(lanes));
  return lanes;
}

inline __m128i lanePair(std::uint64_t low, std::uint64_t high) {
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

}  // namespace lane_detail

// layImageByWords(image, values, out) with the four values in the lanes of SSE2 registers,
// for an image whose `lanes` is set. Each value's rounding to its field's decimals is
// |value| × 10^decimals + 1/2 in doubles, truncated: the product is exact and the sum
// truncates to what toFixedDigits gives (docs/design.md, "The object line in lanes"). The
// digits of each rounded value come from two divisions in 16-bit lanes (by 100, then by 10)
// after one by 10^4 in 32-bit lanes, each a multiply by a reciprocal with a shift.
[[gnu::always_inline]] inline std::size_t layImageInLanes(const LineImage& image,
                                                          const float* values, char* out) {
  using lane_detail::lanePair;
  const auto& f = image.fields;
  const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
  const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
  // The magnitudes that toFixedDigits serves: zero, and from 2^-37 to below 100000 (as
  // signed comparisons: a magnitude's pattern is below 2^31).
  const __m128i zero = _mm_cmpeq_epi32(magnitude, _mm_setzero_si128());
  const __m128i below =
      _mm_cmplt_epi32(magnitude, _mm_set1_epi32(static_cast<int>(fixed_detail::kFloor)));
  const __m128i under = _mm_cmplt_epi32(
      magnitude, _mm_set1_epi32(static_cast<int>(Single(fixed_detail::kCeiling).bits)));
  const __m128i served = _mm_or_si128(zero, _mm_andnot_si128(below, under));
  // A zero shows no sign.
  const __m128i negative = _mm_andnot_si128(zero, _mm_srai_epi32(bits, 31));

  // |value| × 10^decimals + 1/2, two values to a register of doubles.
  const __m128 absolute = _mm_castsi128_ps(magnitude);
  const auto power = [&](std::size_t i) { return static_cast<double>(f[i].layout.scale.power); };
  const auto limit = [&](std::size_t i) { return static_cast<double>(f[i].layout.limit); };
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d low =
      _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(absolute), _mm_set_pd(power(1), power(0))), half);
  const __m128d high = _mm_add_pd(
      _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(absolute, absolute)), _mm_set_pd(power(3), power(2))),
      half);
  // A rounded value fits its field's digits when it is below the field's limit, that is
  // when the sum is (the limit is a whole number).
  const int fitting = _mm_movemask_pd(_mm_cmplt_pd(low, _mm_set_pd(limit(1), limit(0)))) |
                      _mm_movemask_pd(_mm_cmplt_pd(high, _mm_set_pd(limit(3), limit(2)))) << 2;
  // The rounded values, below 10^8 where they fit (truncation rounds a positive sum down).
  const __m128i units = _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));

  // units / 10^4 as (units × 0xD1B71759) / 2^45, exact for every 32-bit units: the factor
  // exceeds 2^45 / 10^4 by less than 0.12, which adds less than 2^32 × 0.12 / 2^45 < 10^-4
  // to the quotient. The multiply takes lanes 0 and 2; the odd lanes are shifted down to them.
  const __m128i inverse = _mm_set1_epi32(static_cast<int>(0xD1B71759u));
  const __m128i evenQuotients = _mm_srli_epi64(_mm_mul_epu32(units, inverse), 45);
  const __m128i oddQuotients =
      _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(units, 32), inverse), 45);
  const __m128i upper = _mm_or_si128(evenQuotients, _mm_slli_epi64(oddQuotients, 32));
  // The remainder: units − quotient × 10^4 (the quotient, below 10^4, is a 16-bit lane).
  const __m128i lower = _mm_sub_epi32(units, _mm_madd_epi16(upper, _mm_set1_epi32(10000)));
  // In 16-bit lanes: the upper four digits, then the lower four, of each value.
  const __m128i quads = _mm_or_si128(upper, _mm_slli_epi32(lower, 16));
  // v / 100 for v < 10^4 as (v × 5243) / 2^19: 5243 / 2^19 exceeds 1/100 by less than
  // 2.4 × 10^-7, which adds under 0.0024 to a quotient whose fraction is at most 0.99.
  const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(quads, _mm_set1_epi16(5243)), 3);
  const __m128i rest =
      _mm_sub_epi16(quads, _mm_mullo_epi16(hundreds, lane_detail::multiplier(100)));
  // The four pairs of each value in order; values 0 and 1, then 2 and 3.
  const __m128i pairs01 = _mm_unpacklo_epi16(hundreds, rest);
  const __m128i pairs23 = _mm_unpackhi_epi16(hundreds, rest);
  // A pair w < 100 into its two digits, the tens in the lower byte: t = (w × 6554) / 2^16 is
  // w / 10 (6554 / 2^16 exceeds 1/10 by 6.2 × 10^-6), and w × 2^8 + t × (1 − 10 × 2^8) is
  // t + (w − 10 t) × 2^8, in 16 bits.
  const auto pairDigits = [](__m128i w) {
    const __m128i tens = _mm_mulhi_epu16(w, _mm_set1_epi16(6554));
    return _mm_add_epi16(_mm_slli_epi16(w, 8),
                         _mm_mullo_epi16(tens, lane_detail::multiplier(1 - 10 * 256)));
  };
  __m128i misplaced01;
  __m128i misplaced23;
  const __m128i text01 = lane_detail::fieldTexts(
      pairDigits(pairs01), _mm_unpacklo_epi32(negative, negative),
      lanePair(f[0].blankable, f[1].blankable), lanePair(f[0].first, f[1].first), misplaced01);
  const __m128i text23 = lane_detail::fieldTexts(
      pairDigits(pairs23), _mm_unpackhi_epi32(negative, negative),
      lanePair(f[2].blankable, f[3].blankable), lanePair(f[2].first, f[3].first), misplaced23);
  if ((_mm_movemask_ps(_mm_castsi128_ps(served)) & fitting) != 0xF ||
      _mm_movemask_epi8(_mm_or_si128(misplaced01, misplaced23)) != 0) {
    return 0;
  }
  lane_detail::copy(image, 0, out);
  lane_detail::copy(image, image.tailAt, out);
  const auto word = [](__m128i lanes) {
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(lanes));
  };
  lane_detail::putField(f[0], word(text01), out);
  lane_detail::putField(f[1], word(_mm_unpackhi_epi64(text01, text01)), out);
  lane_detail::putField(f[2], word(text23), out);
  lane_detail::putField(f[3], word(_mm_unpackhi_epi64(text23, text23)), out);
  return image.length;
}
#endif

// layImageByWords(image, values, out), the same bytes and length, by the lanes' steps where
// the machine has them and the image's fields allow them.
[[gnu::always_inline]] inline std::size_t layImage(const LineImage& image, const float* values,
                                                   char* out) {
#if SG_IMAGE_LANES
  if (image.lanes) return layImageInLanes(image, values, out);
#endif
  return layImageByWords(image, values, out);
}

}  // namespace sg
