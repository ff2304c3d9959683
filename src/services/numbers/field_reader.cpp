#include "services/numbers/field_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "services/numbers/number_reader.h"
#include "services/numbers/numeric.h"

namespace sg {

namespace {

__extension__ typedef unsigned __int128 Uint128;

// The general path's errors, in units of the last bit of the quotient q in [2^63, 2^64) below:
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
[[gnu::always_inline]] inline const char* addDigits(const char* c, const char* end,
                                                    std::uint64_t& digits) {
  std::uint64_t sum = digits;  // in a register: `digits` may live in memory
  for (; c != end && static_cast<unsigned char>(*c - '0') < 10; ++c) {
    sum = sum * 10 + static_cast<std::uint64_t>(*c - '0');  // wraps past 20 digits
  }
  digits = sum;
  return c;
}

// Eight bytes of bit pattern `byte` each.
constexpr std::uint64_t everyByte(std::uint8_t byte) { return 0x0101010101010101u * byte; }

// The whole number of eight decimal digits, the first (most significant) in the lowest byte
// of `digits` and each byte holding its digit's value (0 to 9). First every byte becomes
// 10 × itself + the next one (at most 99: no carry between bytes), so the even bytes 0, 2,
// 4 and 6 hold the digit pairs p0 (the leading pair), p1, p2 and p3. Then p0 + p2 × 2^32
// times 100 + 10^6 × 2^32 has 10^6 × p0 + 100 × p2 in its bits 32 to 63, and p1 + p3 ×
// 2^32 times 1 + 10^4 × 2^32 has 10^4 × p1 + p3 there; below bit 32 both products hold
// less than 100 × 99 + 99, so their sum carries nothing into bit 32, and above it the
// sum, at most 99999999, fits. What passes 2^64 is dropped and not needed.
std::uint64_t eightDigits(std::uint64_t digits) {
  constexpr std::uint64_t kPairs = 0x000000FF000000FFu;  // bytes 0 and 4
  digits = digits * 10 + (digits >> 8);
  const std::uint64_t high = (digits & kPairs) * (100 + (std::uint64_t{1000000} << 32));
  const std::uint64_t low = ((digits >> 16) & kPairs) * (1 + (std::uint64_t{10000} << 32));
  return (high + low) >> 32;
}

// The bytes below byte `count` of a word (count 0 to 7).
constexpr std::uint64_t lowBytes(int count) { return (std::uint64_t{1} << (8 * count)) - 1; }

// scanPlain's result for a field that ends within the eight bytes at `c` (at least eight
// bytes of text from c on, and little-endian bytes): `plain` filled in and the first
// character after the field returned, the digits read from one load at once. Returns null,
// leaving `plain` as it was, when the field runs on beyond the eight bytes (for the loop of
// scanPlain to read) or has no digit (which scanPlain refuses as well).
[[gnu::always_inline]] inline const char* scanEightBytes(const char* c, PlainDecimal& plain) {
  std::uint64_t word = 0;
  std::memcpy(&word, c, sizeof word);
  // The bytes "0" to "9" become 0 to 9, every other byte something else. A byte's top bit
  // marks it as no digit: it is set already for a byte of 128 or more, and the rest gets
  // it from adding 118 = 128 - 10 to its low seven bits (at most 127 + 118 < 256, so
  // nothing carries into the next byte) exactly when they are 10 or more.
  const std::uint64_t values = word ^ everyByte('0');
  const std::uint64_t others =
      (((values & everyByte(0x7F)) + everyByte(118)) | values) & everyByte(0x80);
  if (others == 0) return nullptr;
  const int wholeDigits = std::countr_zero(others) / 8;
  std::uint64_t digits = values;
  int count = wholeDigits;
  int stop = wholeDigits;
  int decimals = 0;
  if (c[wholeDigits] == '.') {
    const std::uint64_t after = others & (others - 1);  // the point's mark taken away
    if (after == 0) return nullptr;
    stop = std::countr_zero(after) / 8;
    count = stop - 1;
    decimals = count - wholeDigits;
    // The decimals moved down one byte, over the point.
    digits = (values & lowBytes(wholeDigits)) | ((values >> 8) & ~lowBytes(wholeDigits));
  }
  if (count == 0) return nullptr;
  // The count digits (1 to 7) to the top bytes, below them zeros: leading zero digits.
  plain.digits = eightDigits(digits << (8 * (8 - count)));
  plain.decimals = decimals;
  return c + stop;
}

// The plain start of [c, end) into `plain`; returns the first character after it, or null
// when it has no digit or more than kMaxPlainDigits. (Inlined into both callers, so that
// `plain` stays in registers.)
[[gnu::always_inline]] inline const char* scanPlain(const char* c, const char* end,
                                                    PlainDecimal& plain) {
  if (c != end && *c == '-') {
    plain.negative = true;
    ++c;
  }
  if constexpr (std::endian::native == std::endian::little) {
    if (end - c >= 8) {
      if (const char* const stop = scanEightBytes(c, plain)) return stop;
    }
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
  return count > 0 && count <= kMaxPlainDigits ? c : nullptr;
}

// The top 64 bits of a non-zero product; `exponent` grows by the bits dropped below them.
std::uint64_t top64(Uint128 product, int& exponent) {
  const auto high = static_cast<std::uint64_t>(product >> 64);
  const int zeros = high != 0 ? std::countl_zero(high)
                              : 64 + std::countl_zero(static_cast<std::uint64_t>(product));
  exponent += 64 - zeros;
  return static_cast<std::uint64_t>((product << zeros) >> 64);
}

// The single nearest to plain × factor, when it is certainly what the general path gives.
[[gnu::always_inline]] inline bool nearestSingle(const PlainDecimal& plain,
                                                 const FieldFactor& factor, float& result) {
  if (factor.significand == 0) return false;  // not a positive normal single
  if (plain.digits == 0) {
    result = 0.0F;  // readNumber reads every zero mantissa as +0
    return true;
  }
  if (factor.one && plain.decimals == 0 && plain.digits < (std::uint64_t{1} << 24)) {
    // A whole number below 2^24 times 1 is a single exactly, and so the general path's.
    result = static_cast<float>(plain.digits);
    if (plain.negative) result = -result;
    return true;
  }
  // plain × factor = digits × scaled × 2^(exponent - 63), formed as q × 2^(exponent - 63)
  // with q in [2^63, 2^64): one product cut to its top 64 bits and the scaled factor's
  // rounding up, so q lies within 2 units of the exact quotient, far inside the margin below.
  const ScaledFactor& scaled = factor.scaled[plain.decimals];
  int exponent = scaled.exponent;
  const std::uint64_t q = top64(Uint128{plain.digits} * scaled.value, exponent);
  // The 24 bits of the single's significand, and the bits below them.
  constexpr int below = 40;
  const std::uint64_t rest = q & ((std::uint64_t{1} << below) - 1);
  const std::uint64_t half = std::uint64_t{1} << (below - 1);
  const std::uint64_t distance = rest > half ? rest - half : half - rest;
  if (distance <= kHalfwayMargin) return false;
  std::uint64_t significand = (q >> below) + (rest > half ? 1 : 0);  // 2^23 to 2^24
  exponent += below - 63;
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

std::size_t readPlainFields(std::string_view text, char delimiter,
                            std::span<const FieldFactor> factors, float* results,
                            std::size_t& length) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* c = begin;
  std::size_t read = 0;
  for (; read < factors.size(); ++read) {
    const FieldFactor& factor = factors[read];
    // A field of one digit ("0", "7"), as the unused values and the type usually are: the
    // digit and the delimiter after it tested at once (a point there would continue the
    // field); times 1 it is its single exactly.
    if (end - c >= 2 && static_cast<unsigned char>(c[0] - '0') < 10 && c[1] == delimiter &&
        delimiter != '.') {
      const auto digit = static_cast<unsigned>(c[0] - '0');
      if (factor.one) {
        results[read] = static_cast<float>(digit);
      } else if (!nearestSingle(PlainDecimal{false, digit, 0}, factor, results[read])) {
        break;
      }
      c += 2;
      continue;
    }
    PlainDecimal plain;
    const char* const stop = scanPlain(c, end, plain);
    if (stop == nullptr || stop == end || *stop != delimiter) break;
    if (!nearestSingle(plain, factor, results[read])) break;
    c = stop + 1;
  }
  length = static_cast<std::size_t>(c - begin);
  return read;
}

float readSingle(std::string_view text, float factor) {
  return readSingle(text, fieldFactor(factor));
}

float readSingle(std::string_view text, const FieldFactor& factor) {
  PlainDecimal plain;
  float result = 0;
  const char* const end = text.data() + text.size();
  if (scanPlain(text.data(), end, plain) == end &&
      nearestSingle(plain, factor, result)) {
    return result;
  }
  const double value = readNumber(text);
  return factor.value == 1.0F ? storeSingle(value) : scaleToSingle(value, factor.value);
}

}  // namespace sg
