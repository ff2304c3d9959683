// Number to text: the decimal digits of a single and its plain text.
//
// DigitForm holds |v| = 0.d1 d2 ... dn × 10^exponent, the first digit not 0 and no
// trailing zeros; zero is the single digit 0 with exponent 1.
//
// Examples (toDigits):  3 -> "3", E 1     10 -> "1", E 2     0.5 -> "5", E 0
//   12345.677734375 -> "12345677734375", E 5    single nearest 0.0005 -> "5000000237487257", E -3
// numberText: 0 -> " 0"   10 -> " 10"   -0.5 -> "-.5"   12345678 -> " 1.234568E+07"
// toFixedDigits (d decimals): 1.5, d 3 -> 1500   -0.0005 (the single), d 3 -> 1, negative
//   2.5, d 0 -> 3   99999.99 (the single 99999.9921875), d 3 -> 99999992
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/numbers/bit_patterns.h"

namespace sg {

struct DigitForm {
  // Room for the 20 digits of the largest 64-bit count; a single needs at most 16.
  static constexpr int kCapacity = 20;
  bool negative = false;
  int count = 1;                            // number of digits, 1 to kCapacity
  std::array<char, kCapacity> digits{'0'};  // ASCII '0'..'9'
  int exponent = 1;

  std::string_view digitText() const { return {digits.data(), static_cast<std::size_t>(count)}; }
};

// The first 16 significant digits of the exact value of `value`, rounded to nearest (an
// exact half in the 17th place goes up in magnitude). Computed exactly in integer
// arithmetic. Infinities and NaN have no digits and give the zero form; callers that can
// meet them check first (numberText and the template fields do).
DigitForm toDigits(float value);

// The exact digits of a whole-number count.
DigitForm countDigits(std::uint64_t count);

// Rounded half up (in magnitude) to k significant digits, k >= 0, carrying through nines.
DigitForm roundDigits(const DigitForm& form, int k);

// A single rounded to `decimals` decimal places, taken from its bits (toFixedDigits): the
// whole number |value| × 10^decimals rounded half up (`units`), and the sign a field shows
// with it. It is what the digit form gives, roundDigits(toDigits(value), E + decimals)
// read as a whole number (0 when E + decimals < 0), for every value that toFixedDigits
// serves: zeros, and magnitudes from 2^-37 up to below 100000 when decimals is at most
// kMaxFixedDecimals. (Below 2^-37 a field of up to six decimals shows nothing but zeros.)
struct FixedDigits {
  std::uint64_t units = 0;
  bool negative = false;  // never for a zero
};

inline constexpr int kMaxFixedDecimals = 6;

// What toFixedDigits needs of a count of decimals, worked out once (fixedScale).
struct FixedScale {
  std::uint64_t power = 0;  // 10^decimals; 0 for more decimals than kMaxFixedDecimals
  // The magnitude patterns served, counted from the smallest one's (kFixedFloor): 0 when
  // power is 0, so that nothing is.
  std::uint32_t span = 0;
};

namespace fixed_detail {

// The smallest magnitude served, 2^-37 (biased exponent 90): below 100000 a single is
// m / 2^s with 2^23 <= m < 2^24 and s >= 7, and s <= 60 keeps the shifts of toFixedDigits
// within 64 bits: 2^-37 = 2^23 / 2^60, and kExponentBias − 90 = 150 − 90 = 60.
inline constexpr Single::Bits kFloor = Single::Bits{90} << Single::kFractionBits;
// Magnitudes below this are served: with at most 5 integer digits and 6 decimals, the 16
// digits that toDigits keeps reach at least 5 places beyond a field's last.
inline constexpr float kCeiling = 100000.0F;

// The agreement with the digit form, which rounds to 16 significant digits first and then
// to the field. That first rounding moves x = |value| × 10^d (d decimals) by at most
// 0.5 × 10^(e − 15 + d) with 10^e <= |value|, less than 2^(23 − s) × 10^(d − 15) for
// |value| = m / 2^s, 2^23 <= m < 2^24. It could only change the field's rounding by
// lifting a fraction of x below one half to one half (a fraction of one half or more
// stays there: k + 1/2 in units of the last place has at most d + 6 <= 16 digits below
// 100000, and rounding to 16 digits keeps its order with such numbers). But x is
// m × 5^d / 2^(s − d) (a whole number when s <= d), so a fraction below one half lies at
// least 2^(d − s) below it, and the lift would need 2^(d − s) < 2^(23 − s) × 10^(d − 15),
// that is 5^(15 − d) < 2^8: never for d <= 11. So no window near one half is left out.
constexpr bool firstRoundingCannotReachHalf(int decimals) {
  std::uint64_t fives = 1;
  for (int i = 0; i < 15 - decimals; ++i) fives *= 5;
  return fives >= 256 && decimals + 6 <= 16;
}
static_assert(firstRoundingCannotReachHalf(kMaxFixedDecimals));

}  // namespace fixed_detail

constexpr FixedScale fixedScale(int decimals) {
  FixedScale scale;
  if (decimals < 0 || decimals > kMaxFixedDecimals) return scale;
  scale.power = 1;
  for (int i = 0; i < decimals; ++i) scale.power *= 10;
  scale.span = Single(fixed_detail::kCeiling).bits - fixed_detail::kFloor;
  return scale;
}

// The FixedDigits of `value` with `scale`'s decimals into `fixed`; false, and `fixed` left
// as it was, for a value that it does not serve (from 100000 on, very small or not finite,
// or more decimals than kMaxFixedDecimals): the caller then takes the digit form. Inline:
// it is the per-field step of the include file's object lines.
[[gnu::always_inline]] inline bool toFixedDigits(float value, const FixedScale& scale,
                                                 FixedDigits& fixed) {
  // A positive single's bit pattern grows with its magnitude, so one unsigned comparison
  // of |value|'s pattern tells [2^-37, 100000) from the rest (below it the difference wraps
  // around; infinities and NaN lie above).
  const Single single(value);
  const Single::Bits magnitude = single.magnitude();
  if (magnitude - fixed_detail::kFloor >= scale.span) {
    // A zero of either sign has the zero form, without a sign.
    if (magnitude != 0 || scale.span == 0) return false;
    fixed.units = 0;
    fixed.negative = false;
    return true;
  }
  // |value| = m / 2^s with 7 <= s <= 60, a normal single.
  const int s = -single.normalExponent();
  const std::uint64_t scaled = std::uint64_t{single.normalSignificand()} * scale.power;
  // Half up: (scaled + 2^(s − 1)) / 2^s, which is (scaled / 2^(s − 1) + 1) / 2 rounded
  // down at each step. (scaled < 2^24 × 10^6 < 2^44.)
  fixed.units = ((scaled >> (s - 1)) + 1) >> 1;
  fixed.negative = single.negative();
  return true;
}

// Seven significant digits, plain or exponential form; the first character is the sign
// position (a blank or "-"). Non-finite values give " INF", "-INF" and " NAN".
std::string numberText(float value);

}  // namespace sg
