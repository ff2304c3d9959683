#include "services/numbers/digits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace sg {

namespace {

// Element `i` of an array indexed by the int counts and positions of this file, which are
// never negative where they index.
template <class Array>
constexpr auto& at(Array& array, int i) {
  return array[static_cast<std::size_t>(i)];
}

// The digits a form keeps of a single's exact value; fields and numberText round from these
// (a field that reaches further shows zeros beyond them).
constexpr int kSingleDigits = 16;

// Exact whole numbers of up to 128 bits: every m × 2^e with e >= 0 (m < 2^24, e <= 104,
// below 2^128 as every finite single is), and m × 5^k for k <= 44 (2^24 × 5^44 < 2^127).
__extension__ typedef unsigned __int128 Uint128;

constexpr int kMaxWideFives = 44;
// 10^0 … 10^38: 10^38 < 2^127 and 2^128 < 10^39.
constexpr int kMaxWideDigits = 39;

template <std::size_t Count>
constexpr std::array<Uint128, Count> makePowers(unsigned base) {
  std::array<Uint128, Count> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < Count; ++i) powers[i] = powers[i - 1] * base;
  return powers;
}
constexpr auto kPowersOfFive = makePowers<kMaxWideFives + 1>(5);
constexpr auto kPowersOfTen = makePowers<kMaxWideDigits>(10);

// The decimal digits of `value` into `out`, exactly `width` of them with leading zeros.
void writeFixed(std::uint64_t value, int width, char* out) {
  for (int d = width - 1; d >= 0; --d) {
    out[d] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// The number of decimal digits of `value` (> 0). A number of b bits has floor(b × log10 2)
// digits or one more; 1233 / 4096 is log10 2 closely enough for b up to 128.
int decimalLength(Uint128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  const int bits = high != 0 ? 128 - std::countl_zero(high)
                             : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
  const int estimate = (bits * 1233) >> 12;
  return estimate + (value >= kPowersOfTen[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// The first digits of the exact value: one more than the form keeps, which decides its
// rounding. 10^17 < 2^64.
constexpr int kLeadingDigits = kSingleDigits + 1;

struct LeadingDigits {
  std::uint64_t value = 0;  // the first `count` digits as a whole number
  int count = 0;            // 1 to kLeadingDigits
  int length = 0;           // the digits of the whole number that they lead
};

LeadingDigits leadingDigits(Uint128 value) {
  LeadingDigits leading;
  leading.length = decimalLength(value);
  const int dropped = leading.length > kLeadingDigits ? leading.length - kLeadingDigits : 0;
  leading.value =
      static_cast<std::uint64_t>(value / kPowersOfTen[static_cast<std::size_t>(dropped)]);
  leading.count = leading.length - dropped;
  return leading;
}

// Beyond that, for m × 5^k with k up to 149 (the smallest values): a whole number in base
// 10^9, least significant limb first, so that its decimal digits fall out limb by limb.
// m × 5^149 < 2^24 × 5^149 < 10^112 needs 13 limbs.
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
    const std::uint64_t product = std::uint64_t{at(number.limbs, i)} * factor + carry;
    at(number.limbs, i) = static_cast<std::uint32_t>(product % DecimalBig::kBase);
    carry = product / DecimalBig::kBase;
  }
  while (carry != 0) {
    at(number.limbs, number.size++) = static_cast<std::uint32_t>(carry % DecimalBig::kBase);
    carry /= DecimalBig::kBase;
  }
}

// 5^13 = 1220703125 is the largest power of 5 below 2^32.
constexpr std::uint32_t kFiveToThe13 = 1'220'703'125u;
constexpr int kFivesPerStep = 13;

LeadingDigits leadingDigitsTimesFives(std::uint32_t significand, int fives) {
  DecimalBig number;
  number.limbs[0] = significand % DecimalBig::kBase;
  number.limbs[1] = significand / DecimalBig::kBase;
  number.size = number.limbs[1] != 0 ? 2 : 1;
  for (; fives >= kFivesPerStep; fives -= kFivesPerStep) multiplyBy(number, kFiveToThe13);
  std::uint32_t rest = 1;
  for (; fives > 0; --fives) rest *= 5;
  multiplyBy(number, rest);

  // The top limb's digits, then digits of the limbs below until 17 are taken.
  int limb = number.size - 1;
  LeadingDigits leading;
  leading.value = at(number.limbs, limb);
  leading.count = decimalLength(leading.value);
  leading.length = leading.count + limb * DecimalBig::kLimbDigits;
  for (--limb; limb >= 0 && leading.count < kLeadingDigits; --limb) {
    const int take = std::min(DecimalBig::kLimbDigits, kLeadingDigits - leading.count);
    std::uint64_t part = at(number.limbs, limb);
    for (int d = take; d < DecimalBig::kLimbDigits; ++d) part /= 10;
    for (int d = 0; d < take; ++d) leading.value *= 10;
    leading.value += part;
    leading.count += take;
  }
  return leading;
}

void dropTrailingZeros(DigitForm& form) {
  while (form.count > 1 && at(form.digits, form.count - 1) == '0') --form.count;
}

// Adds one unit in the last of the form's digits, carrying through nines; trailing zeros
// that the carry leaves are dropped. When every digit was 9 the form becomes 1 and its
// exponent grows by one.
void raiseLastDigit(DigitForm& form) {
  int last = form.count - 1;
  while (last >= 0 && at(form.digits, last) == '9') --last;
  if (last < 0) {
    form.digits[0] = '1';
    form.count = 1;
    ++form.exponent;
    return;
  }
  ++at(form.digits, last);
  form.count = last + 1;
}

DigitForm zeroForm() { return DigitForm{}; }

}  // namespace

DigitForm toDigits(float value) {
  const Single single(value);
  // Non-finite values have no digits; they are given as zero (see the header).
  if (!single.isFinite() || single.isZero()) return zeroForm();

  std::uint32_t significand = single.significand();
  int binaryExponent = single.exponent();
  // Fewer factors of 5 to multiply by when the significand is odd.
  const int trailing = std::countr_zero(significand);
  significand >>= trailing;
  binaryExponent += trailing;

  // |v| = m × 2^e. For e >= 0 that is the whole number D = m × 2^e; for e < 0 it is
  // m / 2^−e = (m × 5^−e) / 10^−e, the whole number D = m × 5^−e with its point −e places
  // from the right. Either way D holds every digit of the exact value.
  LeadingDigits leading;
  int pointShift = 0;
  if (binaryExponent >= 0) {
    leading = leadingDigits(Uint128{significand} << binaryExponent);
  } else {
    pointShift = -binaryExponent;
    leading = pointShift <= kMaxWideFives
                  ? leadingDigits(significand * kPowersOfFive[static_cast<std::size_t>(pointShift)])
                  : leadingDigitsTimesFives(significand, pointShift);
  }

  DigitForm form;
  form.negative = single.negative();
  form.exponent = leading.length - pointShift;
  std::uint64_t kept = leading.value;
  int count = leading.count;
  if (count > kSingleDigits) {
    // Round to nearest on the 17th digit; an exact half (a 5 with nothing after it) goes up
    // in magnitude too, as in roundDigits (either neighbour would be acceptable there).
    const bool up = kept % 10 >= 5;
    kept /= 10;
    count = kSingleDigits;
    if (up) ++kept;
    // 9999999999999999 + 1 = 10^16: the carry passed the first digit.
    if (kept == static_cast<std::uint64_t>(kPowersOfTen[kSingleDigits])) {
      kept /= 10;
      ++form.exponent;
    }
  }
  for (; kept % 10 == 0; kept /= 10) --count;  // no trailing zeros; kept > 0
  form.count = count;
  writeFixed(kept, count, form.digits.data());
  return form;
}

DigitForm countDigits(std::uint64_t count) {
  if (count == 0) return zeroForm();
  // 2^64 − 1 = 18446744073709551615 has 20 digits, DigitForm::kCapacity.
  std::array<char, DigitForm::kCapacity> reversed;
  int length = 0;
  for (; count != 0; count /= 10) at(reversed, length++) = static_cast<char>('0' + count % 10);
  DigitForm form;
  form.count = length;
  form.exponent = length;
  for (int i = 0; i < length; ++i) at(form.digits, i) = at(reversed, length - 1 - i);
  dropTrailingZeros(form);
  return form;
}

DigitForm roundDigits(const DigitForm& form, int k) {
  if (k >= form.count) return form;
  DigitForm rounded = form;
  const bool up = at(form.digits, k) >= '5';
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

std::string numberText(float value) {
  if (std::isnan(value)) return " NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : " INF";

  // Seven significant digits: the most that every single keeps through a decimal round trip.
  constexpr int kShownDigits = 7;
  const DigitForm form = roundDigits(toDigits(value), kShownDigits);
  const int n = form.count;
  const int e = form.exponent;
  const std::string_view digits = form.digitText();

  std::string text(1, form.negative ? '-' : ' ');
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
