// Number to text: the decimal digits of a single and its plain text.
//
// DigitForm holds |v| = 0.d1 d2 ... dn × 10^exponent, the first digit not 0 and no
// trailing zeros; zero is the single digit 0 with exponent 1.
//
// Examples (toDigits):  3 -> "3", E 1     10 -> "1", E 2     0.5 -> "5", E 0
//   12345.677734375 -> "12345677734375", E 5    single nearest 0.0005 -> "5000000237487257", E -3
// numberText: 0 -> " 0"   10 -> " 10"   -0.5 -> "-.5"   12345678 -> " 1.234568E+07"
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sg {

struct DigitForm {
  // Room for the 20 digits of the largest 64-bit count; a single needs at most 16.
  static constexpr int kCapacity = 20;
  bool negative = false;
  int count = 1;  // number of digits, 1 to kCapacity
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

// Seven significant digits, plain or exponential form; the first character is the sign
// position (a blank or "-"). Non-finite values give " INF", "-INF" and " NAN".
std::string numberText(float value);

}  // namespace sg
