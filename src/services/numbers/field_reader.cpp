#include "services/numbers/field_reader.h"

#include <bit>
#include <cstdint>

#include "services/numbers/number_reader.h"
#include "services/numbers/numeric.h"

namespace sg {

namespace {

__extension__ typedef unsigned __int128 Uint128;

// Up to 15 digits: the mantissa stays below 10^15 < 2^50, and 10^15 fits the table.
constexpr int kMaxPlainDigits = 15;
constexpr std::uint64_t kPowersOfTen[kMaxPlainDigits + 1] = {
    1u,           10u,           100u,           1000u,           10000u,           100000u,
    1000000u,     10000000u,     100000000u,     1000000000u,     10000000000u,     100000000000u,
    1000000000000u, 10000000000000u, 100000000000000u, 1000000000000000u,
};

// The general path's errors, in units of the last bit of the 63- or 64-bit quotient below:
// readNumber's products (each within 2^-64) and its rounding to a double (2^-53), and the
// product with the factor (2^-64), stay under 2^-52 of the value, that is under 2^12 units.
// Within this many units of a halfway point the result is left to the general path.
constexpr std::uint64_t kHalfwayMargin = std::uint64_t{1} << 14;

// "-ddd.ddd": sign, digits as a whole number, and how many of them follow the point.
struct PlainDecimal {
  bool negative = false;
  std::uint64_t digits = 0;
  int decimals = 0;
};

// The digits from `c` on, added to `digits`; returns the first character after them.
const char* addDigits(const char* c, const char* end, std::uint64_t& digits) {
  for (; c != end && static_cast<unsigned char>(*c - '0') < 10; ++c) {
    digits = digits * 10 + static_cast<std::uint64_t>(*c - '0');  // wraps past 20 digits
  }
  return c;
}

bool readPlain(std::string_view text, PlainDecimal& plain) {
  const char* c = text.data();
  const char* const end = c + text.size();
  if (c != end && *c == '-') {
    plain.negative = true;
    ++c;
  }
  const char* const whole = c;
  c = addDigits(c, end, plain.digits);
  auto count = c - whole;
  if (c != end && *c == '.') {
    const char* const fraction = ++c;
    c = addDigits(c, end, plain.digits);
    plain.decimals = static_cast<int>(c - fraction);
    count += plain.decimals;
  }
  return c == end && count > 0 && count <= kMaxPlainDigits;
}

int bitLength(Uint128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? 128 - std::countl_zero(high)
                   : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// The single nearest to plain × factor, when it is certainly what the general path gives.
bool nearestSingle(const PlainDecimal& plain, float factor, float& result) {
  const auto bits = std::bit_cast<std::uint32_t>(factor);
  const std::uint32_t biased = (bits >> 23) & 0xFFu;
  if ((bits >> 31) != 0 || biased == 0 || biased == 0xFFu) return false;  // factor > 0, normal
  if (plain.digits == 0) {
    result = 0.0F;  // readNumber reads every zero mantissa as +0
    return true;
  }
  // plain × factor = n / d × 2^factorExponent, with n < 2^50 × 2^24 and d = 10^decimals.
  const Uint128 n = Uint128{plain.digits} * ((bits & 0x7FFFFFu) | 0x800000u);
  const int factorExponent = static_cast<int>(biased) - 150;
  const std::uint64_t d = kPowersOfTen[plain.decimals];
  // q = n × 2^shift / d lies in (2^62, 2^64); n × 2^shift stays below 2^114.
  const int shift = 63 + bitLength(d) - bitLength(n);
  Uint128 quotient;
  if (shift >= 0) {
    quotient = (n << shift) / d;
  } else {
    quotient = n / (Uint128{d} << -shift);
  }
  const auto q = static_cast<std::uint64_t>(quotient);
  // The 24 bits of the single's significand, and the bits below them.
  const int below = (q >> 63) != 0 ? 40 : 39;
  const std::uint64_t rest = q & ((std::uint64_t{1} << below) - 1);
  const std::uint64_t half = std::uint64_t{1} << (below - 1);
  const std::uint64_t distance = rest > half ? rest - half : half - rest;
  if (distance <= kHalfwayMargin) return false;
  std::uint64_t significand = (q >> below) + (rest > half ? 1 : 0);  // 2^23 to 2^24
  int exponent = below + factorExponent - shift;
  if (significand >> 24 != 0) {
    significand >>= 1;
    ++exponent;
  }
  // significand × 2^exponent, far from the subnormals and from overflow.
  const int biasedResult = exponent + 23 + 127;
  if (biasedResult < 8 || biasedResult > 240) return false;
  result = std::bit_cast<float>((plain.negative ? 0x80000000u : 0u) |
                                static_cast<std::uint32_t>(biasedResult) << 23 |
                                (static_cast<std::uint32_t>(significand) & 0x7FFFFFu));
  return true;
}

}  // namespace

float readSingle(std::string_view text, float factor) {
  PlainDecimal plain;
  float result = 0;
  if (readPlain(text, plain) && nearestSingle(plain, factor, result)) return result;
  const double value = readNumber(text);
  return factor == 1.0F ? storeSingle(value) : scaleToSingle(value, factor);
}

}  // namespace sg
