// Reading a numeric field straight into a stored single.
//
// readSingle(text, factor) is the single that storeSingle(readNumber(text)) gives for a
// factor of 1, and scaleToSingle(readNumber(text), factor) for any other, bit for bit and
// with the same RunErrors. The fields that data files are made of (an optional "-" and up
// to 15 digits with at most one point, nothing else) are read without the working format:
// their exact value times the factor is formed as a ratio of integers and rounded to the
// nearest single directly. That is the single the general path ends on unless the exact
// product lies within that path's rounding errors (under 2^-52 of the value) of a halfway
// point between two singles; for those, and for every other text, the general path runs.
//
// Examples:  readSingle("-2001.4", 0.01f) == scaleToSingle(readNumber("-2001.4"), 0.01f)
//            readSingle("0.17", 10.0f) == 1.70000005f      readSingle("", 1.0f) == 0
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sg {

float readSingle(std::string_view text, float factor);

// Fields of up to this many digits take the shortcut (their digits stay below 2^50, whole
// numbers that a double holds exactly).
inline constexpr int kMaxPlainDigits = 15;

// A factor taken apart for the shortcut, once (fieldFactor is constexpr): value =
// significand × 2^exponent with significand in [2^23, 2^24), or significand 0 for a factor
// that is not a positive normal single (which the shortcut leaves to the general path);
// `overPowers[k]` is the double nearest to the factor over 10^k (10^k is exact as a double),
// so that a field's digits times it is the field's value times the factor in one product.
struct FieldFactor {
  float value = 1.0F;
  std::uint32_t significand = 0;
  int exponent = 0;
  std::array<double, kMaxPlainDigits + 1> overPowers{};
};

constexpr FieldFactor fieldFactor(float factor) {
  const auto bits = std::bit_cast<std::uint32_t>(factor);
  const std::uint32_t biased = (bits >> 23) & 0xFFu;
  FieldFactor taken;
  taken.value = factor;
  if ((bits >> 31) != 0 || biased == 0 || biased == 0xFFu) return taken;
  taken.significand = (bits & 0x7FFFFFu) | 0x800000u;
  taken.exponent = static_cast<int>(biased) - 150;
  double power = 1;
  for (int k = 0; k <= kMaxPlainDigits; ++k) {
    taken.overPowers[k] = static_cast<double>(factor) / power;
    power *= 10;
  }
  return taken;
}

// readSingle(text, factor.value) with the factor already taken apart.
float readSingle(std::string_view text, const FieldFactor& factor);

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
