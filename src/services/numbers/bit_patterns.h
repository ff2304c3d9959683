// The bit patterns of singles and doubles, and the one place where bits are reinterpreted.
//
// Single and Double name the fields of the IEEE 754 binary32 and binary64 formats, so that
// code that takes a value apart or packs one says which field it means instead of spelling
// masks and shifts. Every reinterpretation of a float or double as its bits, or back, goes
// through reinterpretBits.
//
// Examples:  Single(1.5F).bits == 0x3FC00000        Single(1.5F).significand() == 0xC00000
//            Single(1.5F).exponent() == -23         (1.5 = 0xC00000 × 2^-23)
//            Single(-0.0F).negative() && Single(-0.0F).isZero()
//            Single::fromParts(true, Single(2.0F).magnitude()).value() == -2.0F
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace sg {

// These types, and the exact arithmetic built on them (extended.h), read and make the
// binary32 and binary64 layouts; a platform with other formats is not served.
static_assert(std::numeric_limits<float>::is_iec559, "float must be IEEE 754 binary32");
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEEE 754 binary64");

template <class To, class From>
constexpr To reinterpretBits(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  return std::bit_cast<To>(from);
}

// An IEEE 754 binary value as its bits: the sign, the biased exponent field and the
// fraction, from the top bit down. Single and Double below are its two instances.
template <class Float, class BitsType, int FractionBits, int MaxExponent>
struct BinaryPattern {
  using Value = Float;
  using Bits = BitsType;
  static_assert(sizeof(Float) == sizeof(Bits));

  static constexpr int kFractionBits = FractionBits;
  static constexpr int kPrecision = FractionBits + 1;   // significand bits, the hidden one too
  static constexpr int kMaxExponent = MaxExponent;      // of the largest finite, unbiased
  static constexpr int kMinExponent = 1 - MaxExponent;  // of the smallest normal, unbiased
  static constexpr Bits kSignMask = Bits{1} << (8 * sizeof(Bits) - 1);
  static constexpr Bits kHiddenBit = Bits{1} << FractionBits;
  static constexpr Bits kFractionMask = kHiddenBit - 1;
  static constexpr Bits kExponentMask = ~kSignMask & ~kFractionMask;
  static constexpr Bits kInfinity = kExponentMask;  // the all-ones exponent field, no fraction
  // A normal value is (kHiddenBit | fraction) × 2^(biased exponent − kExponentBias); a
  // subnormal is fraction × 2^(1 − kExponentBias).
  static constexpr int kExponentBias = MaxExponent + FractionBits;

  Bits bits = 0;

  constexpr BinaryPattern() = default;
  constexpr explicit BinaryPattern(Float value) : bits(reinterpretBits<Bits>(value)) {}
  static constexpr BinaryPattern fromBits(Bits pattern) {
    BinaryPattern result;
    result.bits = pattern;
    return result;
  }
  // The one packing of a sign and magnitude bits (exponent field and fraction) into a value.
  static constexpr BinaryPattern fromParts(bool negative, Bits magnitude) {
    return fromBits(magnitude | (negative ? kSignMask : 0));
  }

  constexpr Float value() const { return reinterpretBits<Float>(bits); }
  constexpr bool negative() const { return (bits & kSignMask) != 0; }
  // |value|'s pattern: for finite values it grows with the magnitude, so magnitudes compare
  // as these whole numbers do.
  constexpr Bits magnitude() const { return bits & ~kSignMask; }
  constexpr int biasedExponent() const {
    return static_cast<int>((bits & kExponentMask) >> kFractionBits);
  }
  constexpr Bits fraction() const { return bits & kFractionMask; }
  constexpr bool isFinite() const { return (bits & kExponentMask) != kExponentMask; }
  constexpr bool isZero() const { return magnitude() == 0; }
  // |value| = significand() × 2^exponent() for every finite value.
  constexpr Bits significand() const {
    return biasedExponent() == 0 ? fraction() : fraction() | kHiddenBit;
  }
  constexpr int exponent() const {
    return (biasedExponent() == 0 ? 1 : biasedExponent()) - kExponentBias;
  }
  // The same for a value known to be normal, without the test for a subnormal.
  constexpr Bits normalSignificand() const { return fraction() | kHiddenBit; }
  constexpr int normalExponent() const { return biasedExponent() - kExponentBias; }
};

using Single = BinaryPattern<float, std::uint32_t, 23, 127>;
using Double = BinaryPattern<double, std::uint64_t, 52, 1023>;

static_assert(Single::kExponentMask == 0x7F80'0000u && Single::kExponentBias == 150);
static_assert(Double::kExponentMask == 0x7FF0'0000'0000'0000u && Double::kExponentBias == 1075);

}  // namespace sg
