// A single in a numeric field, laid out from its value rounded to the field's decimals.
//
// laySingle(value, field, layout) writes the bytes that the reference layout
// (field_layout.h) writes for layNumber(toDigits(value), field), for every finite single,
// but takes the usual ones, those that toFixedDigits serves (zeros, and magnitudes from
// 2^-37 to below 100000 in fields of up to six decimals), without their digit form: their
// digits come out of one whole number. A value that fits a field of up to eight digits is
// laid out as one word of digits (fitDigits); one too wide for its field, or in a wider
// field, digit by digit (layFixedDigits); the rest from its digit form. Non-finite values,
// which the numeric model never lets a stored single become, are written as "%NAN",
// "%INF" and "%-INF", so that they cannot pass for a number.
//
// tests/exhaustive holds laySingle to the reference layout for all 2^32 singles in the
// include file's fields.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "services/format/field_layout.h"
#include "services/format/format_pattern.h"
#include "services/numbers/digits.h"

namespace sg {

// What laying a single out needs of a numeric field beyond its FieldSpec, worked out once
// when the pattern is parsed (singleLayout).
struct SingleLayout {
  FixedScale scale;              // the field's decimals, for toFixedDigits
  std::uint64_t limit = 0;       // 10^(before + decimals) for at most 8 such digits, else 0
  std::uint64_t leadBlanks = 0;  // 0x10 in each of the first before − 1 bytes of a word
  std::uint8_t digitShift = 0;   // 8 × (8 − before − decimals), when `limit` is not 0
  std::uint8_t pointShift = 0;   // 8 × before when decimals follow the point, else 0
  std::uint8_t length = 0;       // before, the point and decimals
};

// The layout of a numeric field. The first before − 1 positions may turn blank; the last
// one before the point keeps its 0 for a value below 1 (or takes the sign).
constexpr SingleLayout singleLayout(const FieldSpec& field) {
  constexpr int kWordDigits = 8;
  constexpr std::uint64_t kBitFour = 0x1010101010101010u;  // a "0" less this is a blank
  SingleLayout layout;
  const int width = field.before + field.decimals;
  layout.scale = fixedScale(field.decimals);
  if (width <= kWordDigits) {
    std::uint64_t limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    layout.limit = limit;
    layout.digitShift = static_cast<std::uint8_t>(8 * (kWordDigits - width));
    // before − 1 <= 7 bytes, so the shift is below 64.
    layout.leadBlanks = kBitFour & ((std::uint64_t{1} << (8 * (field.before - 1))) - 1);
    if (field.decimals != 0) layout.pointShift = static_cast<std::uint8_t>(8 * field.before);
  }
  layout.length = static_cast<std::uint8_t>(width + (field.point ? 1 : 0));
  return layout;
}

// What laySingle may write at `out`: a field's text and, past its end, the rest of six
// decimals (at most kMaxFixedDecimals more bytes), left to be overwritten.
constexpr std::size_t kLayRoom = kMaxFieldText + kMaxFixedDecimals;

namespace layout_detail {

// Fields whose digits before and after the point number at most this take fitDigits.
constexpr int kWordDigits = 8;
constexpr std::uint64_t kZeroBytes = 0x3030303030303030u;  // "0" in every byte

// The eight decimal digits of n < 10^8, zeros first where it has fewer, as the ASCII bytes
// of a word whose first byte in memory (its lowest on a little-endian machine) is the most
// significant digit. Each step works on every lane of the word with one multiply: n is
// cut into two halves of four digits (32-bit lanes), each half into two pairs (16-bit
// lanes), each pair into two digits (bytes). v / 100 for v < 10^4 is v × 10486 / 2^20
// (10486 / 2^20 exceeds 1/100 by less than 2.4 × 10^-7, so 9999 gains less than 0.0024,
// short of the next whole number by at least 0.01), and v / 10 for v < 100 is v × 103 /
// 2^10 (103 / 2^10 exceeds 1/10 by 5.9 × 10^-4, 99 gains less than 0.06); the products stay
// below 2^27 and 2^14, within their lanes, and the masks drop what the shifts bring down
// from the lane above. Each step puts the quotient q of a lane's v in its lower half and
// the remainder v − k × q in its upper half: v << w − q × (k << w) + q, one multiply and
// add in the arithmetic of 64 bits, where the lanes' values keep to their halves.
inline std::uint64_t eightDigits(std::uint32_t n) {
  constexpr std::uint64_t kLow7 = 0x7Fu | std::uint64_t{0x7F} << 32;
  constexpr std::uint64_t kLow4 = 0x000F000F000F000Fu;
  const std::uint64_t high = n / 10000;
  const std::uint64_t halves = (std::uint64_t{n} << 32) + high * (1 - (std::uint64_t{10000} << 32));
  const std::uint64_t hundreds = (halves * 10486 >> 20) & kLow7;
  const std::uint64_t pairs = (halves << 16) + hundreds * (1 - (std::uint64_t{100} << 16));
  const std::uint64_t tens = (pairs * 103 >> 10) & kLow4;
  return (pairs << 8) + tens * (1 - (std::uint64_t{10} << 8)) + kZeroBytes;
}

}  // namespace layout_detail

// The field's text of `fixed` (toFixedDigits with the field's scale) when it fits the
// field without a "%", from one word of digits: the whole digits' leading zeros turned
// into blanks (keeping a 0 before the point), the sign in the last blank, the point put
// in; its length is the field's (layout.length). False when the value does not fit, the
// field has more than eight digits, the sign finds no blank, or on a big-endian machine:
// then the caller's general steps, which also give a value below 1 with its sign in a
// field of one position before the point ("-.500"). Writes up to kFitRoom bytes at `out`.
constexpr std::size_t kFitRoom = 2 * layout_detail::kWordDigits + 1;
static_assert(kFitRoom <= kLayRoom);
[[gnu::always_inline]] inline bool fitDigits(const FixedDigits& fixed, const FieldSpec& field,
                                             const SingleLayout& layout, char* out) {
  using namespace layout_detail;
  if constexpr (std::endian::native != std::endian::little) return false;
  if (fixed.units >= layout.limit) return false;
  // The field's digits at the word's first before + decimals bytes; the bytes after them
  // are zero.
  const std::uint64_t digits =
      eightDigits(static_cast<std::uint32_t>(fixed.units)) >> layout.digitShift;
  // A byte of `marks` is 0 for a "0", 1 to 9 for another digit (its lowest set bit among
  // bits 0 to 3), 0x30 after the digits. The bits below the lowest set bit of `marks`
  // take in every leading "0" but no bit 4 of the first other byte: bit four of each
  // leading "0" within the first before − 1 positions turns it into a blank.
  const std::uint64_t marks = digits ^ kZeroBytes;
  const std::uint64_t blankBits = ((marks & (0 - marks)) - 1) & layout.leadBlanks;
  const std::uint64_t text = digits - blankBits;
  std::memcpy(out, &text, sizeof text);
  if (fixed.negative) {
    if (blankBits == 0) return false;
    // The last blank's bit four is bit 8 × (blanks − 1) + 4 of blankBits.
    const int blanks = (static_cast<int>(std::bit_width(blankBits)) + 3) / 8;
    out[blanks - 1] = '-';
  }
  const int before = field.before;
  if (layout.pointShift != 0) {  // a point and decimals
    out[before] = '.';
    const std::uint64_t decimals = text >> layout.pointShift;
    std::memcpy(out + before + 1, &decimals, sizeof decimals);
  } else if (field.point) {
    out[before] = '.';
  }
  return true;
}

// The text of `fixed` for the values that fitDigits leaves: a "%" form written in full, a
// field of more than eight digits. Returns 0 for a value that wants the exponential form.
// `out` holds kLayRoom bytes.
std::size_t layFixedDigits(const FixedDigits& fixed, const FieldSpec& field, char* out);

// The text of a single that toFixedDigits does not serve: the non-finite texts, or the
// layout of its digit form.
std::size_t layOtherSingle(float value, const FieldSpec& field, char* out);

// The text of a single in a numeric field at `out` (kLayRoom bytes); returns its length.
// The usual value, one that fits a field of up to eight digits, takes the inlined steps
// only.
[[gnu::always_inline]] inline std::size_t laySingle(float value, const FieldSpec& field,
                                                    const SingleLayout& layout, char* out) {
  FixedDigits fixed;
  if (toFixedDigits(value, layout.scale, fixed)) {
    if (fitDigits(fixed, field, layout, out)) return layout.length;
    if (const std::size_t length = layFixedDigits(fixed, field, out); length != 0) {
      return length;
    }
  }
  return layOtherSingle(value, field, out);
}

}  // namespace sg
