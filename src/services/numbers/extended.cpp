#include "services/numbers/extended.h"

#include "services/errors/run_error.h"

namespace sg {

namespace {

// significand × 2^exponent, normalised.
Extended normalized(bool negative, int exponent, std::uint64_t significand) {
  Extended value = fromInteger(significand, negative);
  if (!value.isZero()) value.exponent += exponent;
  return value;
}

// The exact value of a finite single or double; infinities and NaN are RunError 6.
template <class Format>
Extended widen(Format value) {
  if (!value.isFinite()) raiseError(ErrorCode::Overflow);
  return normalized(value.negative(), value.exponent(), value.significand());
}

// The magnitude bits of `value` in `Format`, rounded to nearest, ties to even.
//
// The value's top bit stands for 2^(exponent + 63). A normal result keeps the top
// kPrecision bits; a subnormal one keeps fewer, as many as lie at or above the smallest
// subnormal's bit, and a value wholly below half of it keeps none. The rounded kept bits
// are then laid out so that a carry out of the significand moves into the exponent field
// by itself (up to the infinity pattern, or from the largest subnormal to the smallest
// normal).
template <class Format>
typename Format::Bits roundToFormat(const Extended& value) {
  if (value.isZero()) return 0;
  const int top = value.exponent + 63;
  if (top > Format::kMaxExponent) return Format::kInfinity;
  const bool subnormal = top < Format::kMinExponent;
  const int shift = 64 - Format::kPrecision + (subnormal ? Format::kMinExponent - top : 0);
  if (shift > 64) return 0;  // below half the smallest subnormal: rounds to zero

  const unsigned __int128 wide = value.significand;
  const auto kept = static_cast<std::uint64_t>(wide >> shift);
  const auto dropped =
      static_cast<std::uint64_t>(wide & ((static_cast<unsigned __int128>(1) << shift) - 1));
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  const bool roundUp = dropped > half || (dropped == half && (kept & 1) != 0);
  const std::uint64_t rounded = kept + (roundUp ? 1 : 0);

  using Bits = typename Format::Bits;
  if (subnormal) return static_cast<Bits>(rounded);  // exponent field 0, or 1 after a carry
  const auto field = static_cast<Bits>(top + Format::kMaxExponent);
  return static_cast<Bits>((field << Format::kFractionBits) + (rounded - Format::kHiddenBit));
}

}  // namespace

Extended fromDouble(double value) { return widen(Double(value)); }

Extended fromFloat(float value) { return widen(Single(value)); }

double toDouble(const Extended& value) {
  return Double::fromParts(value.negative, roundToFormat<Double>(value)).value();
}

float toSingle(const Extended& value) {
  return Single::fromParts(value.negative, roundToFormat<Single>(value)).value();
}

}  // namespace sg
