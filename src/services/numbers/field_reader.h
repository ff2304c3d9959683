// Reading a numeric field straight into a stored single.
//
// readSingle(text, factor) is the single that storeSingle(readNumber(text)) gives for a
// factor of 1, and scaleToSingle(readNumber(text), factor) for any other, bit for bit and
// with the same RunErrors. The fields that data files are made of (an optional "-" and up
// to 15 digits with at most one point, nothing else) are read without the working format:
// their digits times the factor over a power of ten are one product of hardware doubles,
// rounded to the nearest single. That is the single the general path ends on unless the
// exact product lies within the two paths' rounding errors (under 2^-52 of the value) of a
// halfway point between two singles; for those, and for every other text, the general
// path runs.
//
// This shortcut is the one place where the converter's numbers rest on the hardware's
// floating-point rounding instead of on integer arithmetic (see nearestScaled): IEEE 754
// binary64 products rounded to nearest, ties to even, with no excess precision, and
// static_cast<float> rounding the same way. The static_asserts below hold the compiler to
// that, a probe test holds the machine to it, and tests/exhaustive checks the shortcut
// against the general path for every plain field of up to eight characters.
//
// Examples:  readSingle("-2001.4", 0.01f) == scaleToSingle(readNumber("-2001.4"), 0.01f)
//            readSingle("0.17", 10.0f) == 1.70000005f      readSingle("", 1.0f) == 0
#pragma once

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "services/numbers/bit_patterns.h"

namespace sg {

// The floating-point arithmetic that nearestScaled and fieldFactor rely on: binary64
// products and quotients rounded to nearest, ties to even, held as doubles (no wider
// intermediate, as x87 registers would keep: FLT_EVAL_METHOD 0), and conversions to
// float rounded to nearest, ties to even. The rounding mode is never changed at run time.
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559);
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not carry excess precision");
static_assert(std::numeric_limits<double>::round_style == std::round_to_nearest &&
              std::numeric_limits<float>::round_style == std::round_to_nearest);

float readSingle(std::string_view text, float factor);

// Fields of up to this many digits take the shortcut (their digits stay below 2^50, whole
// numbers that a double holds exactly).
inline constexpr int kMaxPlainDigits = 15;

// A factor taken apart for the shortcut, once (fieldFactor is constexpr): `usable` unless
// the shortcut leaves the factor to the general path (see usableFactor); `overPowers[k]` is the
// double nearest to the factor over 10^k (10^k is exact as a double), so that a field's
// digits times it is the field's value times the factor in one product. `digitSingles[d]`
// is the single of the one-digit field "d", worked out here by the shortcut itself, for
// each d whose bit `digitsSettled` has (none for a factor left to the general path).
struct FieldFactor {
  float value = 1.0F;
  bool usable = false;
  std::uint16_t digitsSettled = 0;
  std::array<float, 10> digitSingles{};
  std::array<double, kMaxPlainDigits + 1> overPowers{};
};

// Whether the shortcut serves a factor: a positive normal single whose products with every
// plain field are normal singles far from overflow. A field's value lies in [10^-15,
// 10^15) (1 to 15 digits, the point anywhere) or is 0, so the factor's products lie in
// [factor × 10^-15, factor × 10^15). 10^15 < 2^50: with 2^-69 <= factor < 2^63, every
// product lies in [2^-119, 2^113), whose singles have biased exponents from 8 to 240
// (2^113 itself when rounded up), so the shortcut need not look at the single it makes.
// (The atom line's factors, 0.01, 10 and 1, lie well inside.)
constexpr bool usableFactor(float factor) { return factor >= 0x1p-69F && factor < 0x1p63F; }

// The single nearest to `digits` (below 2^50) times `overPower` with the sign `negative`
// when it is certainly what the general path gives, for a factor that usableFactor accepts.
constexpr bool nearestScaled(std::uint64_t digits, bool negative, double overPower, float& result) {
  if (digits == 0) {
    result = 0.0F;  // readNumber reads every zero mantissa as +0
    return true;
  }
  // plain × factor = digits × (factor / 10^decimals). The digits are exact as a double, the
  // factor over the power is its nearest double (within 2^-53 of it) and the hardware
  // product rounds once more (2^-53): within 2^-52 + 2^-105 of the exact value, which is
  // under 2.1 units of the product's last bit, as that unit is at least 2^-53 of the value.
  const double product = static_cast<double>(static_cast<std::int64_t>(digits)) * overPower;
  // The general path's errors (readNumber's products, its rounding to a double and the
  // product with the factor) stay under 2^-52 of the value: under 2^-28 of a unit of the
  // single's last bit. The shortcut's product errs by under 3 units of its own last bit,
  // 2^-29 of the single's. A product within kHalfwayMargin of those units of a halfway
  // point between two singles is left to the general path; outside, both paths lie on the
  // side of it that the exact product lies on.
  constexpr std::uint64_t kHalfwayMargin = 16;
  // A double's last 29 fraction bits are those below the single's 23: their pattern
  // 2^28 is a halfway point between two singles. |rest - 2^28| <= margin as one unsigned
  // comparison (what lies below the window wraps to a large number). Near a power of two,
  // where the exact value may lie in the next binade, rest is near 0 or 2^29, far from it.
  constexpr int kBelowSingle = Double::kFractionBits - Single::kFractionBits;  // 29
  const std::uint64_t rest = Double(product).bits & ((std::uint64_t{1} << kBelowSingle) - 1);
  const std::uint64_t half = std::uint64_t{1} << (kBelowSingle - 1);
  if (rest - (half - kHalfwayMargin) <= 2 * kHalfwayMargin) return false;
  // The hardware conversion rounds to the nearest single: no tie is left, so the exact
  // product's, a normal single (usableFactor).
  result = Single::fromParts(negative, Single(static_cast<float>(product)).bits).value();
  return true;
}

constexpr FieldFactor fieldFactor(float factor) {
  FieldFactor taken;
  taken.value = factor;
  if (!usableFactor(factor)) return taken;
  taken.usable = true;
  // 10^k is exact in a double (10^15 < 2^53); the quotient is one IEEE division rounded to
  // nearest, by the compiler for a constant factor, by the hardware otherwise.
  double power = 1;
  for (double& overPower : taken.overPowers) {
    overPower = static_cast<double>(factor) / power;
    power *= 10;
  }
  for (unsigned d = 0; d < 10; ++d) {
    if (nearestScaled(d, false, taken.overPowers[0], taken.digitSingles[d])) {
      taken.digitsSettled = static_cast<std::uint16_t>(taken.digitsSettled | 1u << d);
    }
  }
  return taken;
}

// readSingle(text, factor.value) with the factor already taken apart.
float readSingle(std::string_view text, const FieldFactor& factor);

// How a field's text was read, for a caller that tells the user of values that were not
// what they seemed: read whole (digits, and nothing after them but blanks), read only up
// to `stop` (the rest ignored: "69x1.6" is 69), or without any digit (read as 0: "abc",
// "-", an empty field).
enum class FieldReading : std::uint8_t { Whole, StoppedEarly, NoDigit };

struct FieldNote {
  FieldReading reading = FieldReading::Whole;
  double value = 0;      // what readNumber read, before the factor
  std::size_t stop = 0;  // for StoppedEarly: the first character not read
};

// readSingle(text, factor), noting in `note` how the text was read.
float readSingleNoting(std::string_view text, const FieldFactor& factor, FieldNote& note);

// For a caller that reads fields as it finds their ends: reads the fields at the start of
// `text`, each of the plain shape and followed by `delimiter` (a character that cannot
// belong to that shape, such as ","), field k times factors[k] into results[k], which is
// readSingle of that field. Stops after factors.size() fields, or before the first that is
// not so or that the shortcut does not settle, which the caller cuts and reads with
// readSingle. Returns how many it read; `length` is the length of text they took, their
// delimiters included.
std::size_t readPlainFields(std::string_view text, char delimiter,
                            std::span<const FieldFactor> factors, float* results,
                            std::size_t& length);

}  // namespace sg
