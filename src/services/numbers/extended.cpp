#include "services/numbers/extended.h"

#include "services/errors/run_error.h"

namespace sg {

namespace {

// An IEEE 754 binary format: `precision` significand bits counting the hidden one, and
// the unbiased exponents of the smallest and largest normal numbers. The bias equals
// maxExponent, and the all-ones exponent field (2 × maxExponent + 1) marks infinity.
struct BinaryFormat {
  int precision;
  int minExponent;
  int maxExponent;

  constexpr int fractionBits() const { return precision - 1; }
  constexpr std::uint64_t infinityBits() const {
    return static_cast<std::uint64_t>(2 * maxExponent + 1) << fractionBits();
  }
};

constexpr BinaryFormat kDouble{53, -1022, 1023};
constexpr BinaryFormat kSingle{24, -126, 127};

// significand × 2^exponent, normalised.
Extended normalized(bool negative, int exponent, std::uint64_t significand) {
  Extended value = fromInteger(significand, negative);
  if (!value.isZero()) value.exponent += exponent;
  return value;
}

// The exact value of a format's magnitude bits (exponent field and fraction).
Extended widen(bool negative, std::uint64_t magnitude, const BinaryFormat& format) {
  const std::uint64_t fraction = magnitude & ((std::uint64_t{1} << format.fractionBits()) - 1);
  const auto field = static_cast<int>(magnitude >> format.fractionBits());
  if (field == 2 * format.maxExponent + 1) raiseError(ErrorCode::Overflow);  // inf or NaN
  // A subnormal (field 0) has no hidden bit and the exponent of the smallest normal.
  const int bias = format.maxExponent;
  if (field == 0) return normalized(negative, format.minExponent - format.fractionBits(), fraction);
  return normalized(negative, field - bias - format.fractionBits(),
                    fraction | (std::uint64_t{1} << format.fractionBits()));
}

// The magnitude bits of `value` in `format`, rounded to nearest, ties to even.
//
// The value's top bit stands for 2^(exponent + 63). A normal result keeps the top
// `precision` bits; a subnormal one keeps fewer, as many as lie at or above the smallest
// subnormal's bit, and a value wholly below half of it keeps none. The rounded kept bits
// are then laid out so that a carry out of the significand moves into the exponent field
// by itself (up to the infinity pattern, or from the largest subnormal to the smallest
// normal).
std::uint64_t roundToFormat(const Extended& value, const BinaryFormat& format) {
  if (value.isZero()) return 0;
  const int top = value.exponent + 63;
  if (top > format.maxExponent) return format.infinityBits();
  const bool subnormal = top < format.minExponent;
  const int shift = 64 - format.precision + (subnormal ? format.minExponent - top : 0);
  if (shift > 64) return 0;  // below half the smallest subnormal: rounds to zero

  const unsigned __int128 wide = value.significand;
  const auto kept = static_cast<std::uint64_t>(wide >> shift);
  const auto dropped = static_cast<std::uint64_t>(wide & ((static_cast<unsigned __int128>(1) << shift) - 1));
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const bool roundUp = dropped > half || (dropped == half && (kept & 1) != 0);
  const std::uint64_t rounded = kept + (roundUp ? 1 : 0);

  if (subnormal) return rounded;  // exponent field 0, or 1 after a carry
  const auto field = static_cast<std::uint64_t>(top + format.maxExponent);
  return (field << format.fractionBits()) + (rounded - (std::uint64_t{1} << format.fractionBits()));
}

// The final packing of sign and magnitude bits, one function per format.
double packDouble(bool negative, std::uint64_t magnitude) {
  return reinterpretBits<double>(magnitude | (negative ? std::uint64_t{1} << 63 : 0));
}

float packSingle(bool negative, std::uint64_t magnitude) {
  const auto bits = static_cast<std::uint32_t>(magnitude) | (negative ? std::uint32_t{1} << 31 : 0);
  return reinterpretBits<float>(bits);
}

}  // namespace

Extended fromDouble(double value) {
  const auto bits = reinterpretBits<std::uint64_t>(value);
  return widen((bits >> 63) != 0, bits & ~(std::uint64_t{1} << 63), kDouble);
}

Extended fromFloat(float value) {
  const auto bits = reinterpretBits<std::uint32_t>(value);
  return widen((bits >> 31) != 0, bits & ~(std::uint32_t{1} << 31), kSingle);
}

double toDouble(const Extended& value) { return packDouble(value.negative, roundToFormat(value, kDouble)); }

float toSingle(const Extended& value) { return packSingle(value.negative, roundToFormat(value, kSingle)); }

}  // namespace sg
