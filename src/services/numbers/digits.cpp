#include "services/numbers/digits.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace sg {

namespace {

// 16 significant digits: every single is told apart by 9, and the field layout rounds the
// exact value, which 16 digits carry far enough for the widest field (24 positions).
constexpr int kSingleDigits = 16;

// The bits of an IEEE 754 single.
constexpr std::uint32_t kSignMask = 0x8000'0000u;
constexpr std::uint32_t kExponentMask = 0x7F80'0000u;
constexpr std::uint32_t kFractionMask = 0x007F'FFFFu;
constexpr std::uint32_t kHiddenBit = 0x0080'0000u;
constexpr int kFractionBits = 23;
// A normal single is (kHiddenBit | fraction) × 2^(biased exponent − 127 − 23); a subnormal
// is fraction × 2^(1 − 127 − 23) = fraction × 2^−149.
constexpr int kExponentBias = 127 + kFractionBits;
constexpr int kSubnormalExponent = 1 - kExponentBias;

// A whole number in base 10^9, least significant limb first, so that its decimal digits
// fall out limb by limb. The largest number formed is m × 5^149 < 2^24 × 5^149 < 10^112,
// 13 limbs; m × 2^104 < 2^128 < 10^39 needs only 5.
struct DecimalBig {
  static constexpr std::uint32_t kBase = 1'000'000'000;
  static constexpr int kLimbDigits = 9;
  static constexpr int kCapacity = 13;
  std::array<std::uint32_t, kCapacity> limbs{};
  int size = 0;
};

// number × factor, exact. factor < 2^32, a limb < 10^9: limb × factor + carry < 2^63.
void multiplyBy(DecimalBig& number, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < number.size; ++i) {
    const std::uint64_t product = std::uint64_t{number.limbs[i]} * factor + carry;
    number.limbs[i] = static_cast<std::uint32_t>(product % DecimalBig::kBase);
    carry = product / DecimalBig::kBase;
  }
  while (carry != 0) {
    number.limbs[number.size++] = static_cast<std::uint32_t>(carry % DecimalBig::kBase);
    carry /= DecimalBig::kBase;
  }
}

// number × base^count, in steps whose factor stays below 2^32 (`step` = base^stepCount).
void multiplyByPower(DecimalBig& number, std::uint32_t base, int count, std::uint32_t step,
                     int stepCount) {
  for (; count >= stepCount; count -= stepCount) multiplyBy(number, step);
  std::uint32_t rest = 1;
  for (; count > 0; --count) rest *= base;
  if (rest != 1) multiplyBy(number, rest);
}

// 2^31 and 5^13 = 1220703125 are the largest powers of 2 and 5 below 2^32.
constexpr std::uint32_t kTwoToThe31 = 0x8000'0000u;
constexpr std::uint32_t kFiveToThe13 = 1'220'703'125u;

// All decimal digits of `number` (> 0) into `out`, most significant first; their count.
int writeDecimal(const DecimalBig& number, char* out) {
  int length = 0;
  char top[DecimalBig::kLimbDigits];
  int topLength = 0;
  for (std::uint32_t limb = number.limbs[number.size - 1]; limb != 0; limb /= 10) {
    top[topLength++] = static_cast<char>('0' + limb % 10);
  }
  while (topLength > 0) out[length++] = top[--topLength];
  for (int i = number.size - 2; i >= 0; --i) {
    std::uint32_t limb = number.limbs[i];
    for (int d = DecimalBig::kLimbDigits - 1; d >= 0; --d) {
      out[length + d] = static_cast<char>('0' + limb % 10);
      limb /= 10;
    }
    length += DecimalBig::kLimbDigits;
  }
  return length;
}

void dropTrailingZeros(DigitForm& form) {
  while (form.count > 1 && form.digits[form.count - 1] == '0') --form.count;
}

// Adds one unit in the last of the form's digits, carrying through nines; trailing zeros
// that the carry leaves are dropped. When every digit was 9 the form becomes 1 and its
// exponent grows by one.
void raiseLastDigit(DigitForm& form) {
  int last = form.count - 1;
  while (last >= 0 && form.digits[last] == '9') --last;
  if (last < 0) {
    form.digits[0] = '1';
    form.count = 1;
    ++form.exponent;
    return;
  }
  ++form.digits[last];
  form.count = last + 1;
}

DigitForm zeroForm() { return DigitForm{}; }

}  // namespace

DigitForm toDigits(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t biased = (bits & kExponentMask) >> kFractionBits;
  std::uint32_t significand = bits & kFractionMask;
  // Non-finite values have no digits; they are given as zero (see the header).
  if (biased == 0xFF || (biased == 0 && significand == 0)) return zeroForm();

  int binaryExponent = kSubnormalExponent;
  if (biased != 0) {
    significand |= kHiddenBit;
    binaryExponent = static_cast<int>(biased) - kExponentBias;
  }
  // Fewer factors of 5 to multiply by when the significand is odd.
  const int trailing = std::countr_zero(significand);
  significand >>= trailing;
  binaryExponent += trailing;

  // |v| = m × 2^e. For e >= 0 that is the whole number D = m × 2^e; for e < 0 it is
  // m / 2^−e = (m × 5^−e) / 10^−e, the whole number D = m × 5^−e with its point −e places
  // from the right. Either way D holds every digit of the exact value.
  DecimalBig scaled;
  scaled.limbs[0] = significand % DecimalBig::kBase;
  scaled.limbs[1] = significand / DecimalBig::kBase;
  scaled.size = scaled.limbs[1] != 0 ? 2 : 1;
  int pointShift = 0;
  if (binaryExponent >= 0) {
    multiplyByPower(scaled, 2, binaryExponent, kTwoToThe31, 31);
  } else {
    pointShift = -binaryExponent;
    multiplyByPower(scaled, 5, pointShift, kFiveToThe13, 13);
  }

  std::array<char, DecimalBig::kCapacity * DecimalBig::kLimbDigits> all;
  const int length = writeDecimal(scaled, all.data());

  DigitForm form;
  form.negative = (bits & kSignMask) != 0;
  form.exponent = length - pointShift;
  form.count = length < kSingleDigits ? length : kSingleDigits;
  for (int i = 0; i < form.count; ++i) form.digits[i] = all[i];
  // Round to nearest on what follows the 16th digit; an exact half goes up in magnitude,
  // as in roundDigits (either neighbour would be acceptable there).
  if (length > kSingleDigits && all[kSingleDigits] >= '5') raiseLastDigit(form);
  dropTrailingZeros(form);
  return form;
}

DigitForm countDigits(std::uint64_t count) {
  if (count == 0) return zeroForm();
  // 2^64 − 1 = 18446744073709551615 has 20 digits, DigitForm::kCapacity.
  std::array<char, DigitForm::kCapacity> reversed;
  int length = 0;
  for (; count != 0; count /= 10) reversed[length++] = static_cast<char>('0' + count % 10);
  DigitForm form;
  form.count = length;
  form.exponent = length;
  for (int i = 0; i < length; ++i) form.digits[i] = reversed[length - 1 - i];
  dropTrailingZeros(form);
  return form;
}

DigitForm roundDigits(const DigitForm& form, int k) {
  if (k >= form.count) return form;
  DigitForm rounded = form;
  const bool up = form.digits[k] >= '5';
  if (k == 0) {
    // Nothing is kept: the value becomes one unit of the next place up, or is gone.
    rounded.count = 1;
    rounded.digits[0] = up ? '1' : '0';
    if (up) ++rounded.exponent;
    return rounded;
  }
  rounded.count = k;
  if (up) raiseLastDigit(rounded);
  dropTrailingZeros(rounded);
  return rounded;
}

Text numberText(float value) {
  if (std::isnan(value)) return " NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : " INF";

  // Seven significant digits: the most that every single keeps through a decimal round trip.
  constexpr int kShownDigits = 7;
  const DigitForm form = roundDigits(toDigits(value), kShownDigits);
  const int n = form.count;
  const int e = form.exponent;
  const std::string_view digits = form.digitText();

  Text text(1, form.negative ? '-' : ' ');
  if (e <= kShownDigits && e - n >= -kShownDigits) {
    if (e >= 1) {
      const int whole = e < n ? e : n;
      text.append(digits.substr(0, static_cast<std::size_t>(whole)));
      if (n < e) text.append(static_cast<std::size_t>(e - n), '0');
      if (n > e) {
        text += '.';
        text.append(digits.substr(static_cast<std::size_t>(e)));
      }
    } else {
      text += '.';
      text.append(static_cast<std::size_t>(-e), '0');
      text.append(digits);
    }
    return text;
  }

  text += digits[0];
  if (n > 1) {
    text += '.';
    text.append(digits.substr(1));
  }
  const int shown = e - 1;
  text += 'E';
  text += shown < 0 ? '-' : '+';
  const int magnitude = shown < 0 ? -shown : shown;
  if (magnitude >= 100) text += static_cast<char>('0' + magnitude / 100);
  text += static_cast<char>('0' + magnitude / 10 % 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

}  // namespace sg
