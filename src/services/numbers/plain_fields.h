// The steps of readPlainFields (field_reader.h), inline for a caller whose factors are
// constants: the loop over them is unrolled and each factor's table and powers fold into
// the code. readPlainFieldsInline(text, delimiter, factors, results, length) is
// readPlainFields(text, delimiter, factors, results, length), result for result.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "services/numbers/field_reader.h"
#include "services/numbers/plain_lanes.h"

namespace sg {

namespace plain_detail {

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
inline std::uint64_t eightDigits(std::uint64_t digits) {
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

// The single nearest to plain × factor, when it is certainly what the general path gives.
[[gnu::always_inline]] inline bool nearestSingle(const PlainDecimal& plain,
                                                 const FieldFactor& factor, float& result) {
  return factor.usable &&
         nearestScaled(plain.digits, plain.negative,
                       factor.overPowers[static_cast<std::size_t>(plain.decimals)], result);
}

// One field of readPlainFields at `c`: its single into `result` and `c` moved past its
// delimiter, or false (c unchanged) for a field that is not plain, not followed by the
// delimiter or not settled by the shortcut. `oneDigitEnd` is the delimiter as a byte, or
// -1 when it is the point (which would continue a one-digit field).
template <bool kTryOneDigit = true>
[[gnu::always_inline]] inline bool readPlainField(const char*& c, const char* end, char delimiter,
                                                  int oneDigitEnd, const FieldFactor& factor,
                                                  float& result) {
  // A field of one digit ("0", "7"), as the unused values and the type usually are: the
  // digit and the delimiter after it tested at once, its single taken from the factor.
  // (A caller whose fields seldom have one digit leaves this out: the steps below give
  // the same single.)
  if (kTryOneDigit && end - c >= 2 && static_cast<unsigned char>(c[0] - '0') < 10 &&
      static_cast<unsigned char>(c[1]) == oneDigitEnd) {
    const auto digit = static_cast<unsigned>(c[0] - '0');
    if ((factor.digitsSettled >> digit & 1u) == 0) return false;
    result = factor.digitSingles[digit];
    c += 2;
    return true;
  }
  // A field with at least eight bytes of text after its sign, read from one load when it
  // ends within them (and so before the text's end).
  if (std::endian::native == std::endian::little && end - c > 8) {
    PlainDecimal plain;
    plain.negative = c[0] == '-';
    const char* const stop = scanEightBytes(c + (plain.negative ? 1 : 0), plain);
    if (stop != nullptr && *stop == delimiter && nearestSingle(plain, factor, result)) {
      c = stop + 1;
      return true;
    }
  }
  PlainDecimal plain;
  const char* const stop = scanPlain(c, end, plain);
  if (stop == nullptr || stop == end || *stop != delimiter) return false;
  if (!nearestSingle(plain, factor, result)) return false;
  c = stop + 1;
  return true;
}

constexpr int oneDigitEnd(char delimiter) {
  return delimiter == '.' ? -1 : static_cast<unsigned char>(delimiter);
}

// digitsSettled of a factor that settles all ten digits.
inline constexpr std::uint16_t kEveryDigit = 0x3FF;

// Whether the eight bytes at `c` are four fields of one digit, each followed by
// `delimiter` (no digit and no point): then the digits' values are in bytes 0, 2, 4 and 6
// of `digits`. The even bytes xor "0" and the odd ones xor the delimiter leave 0 to 9 in
// the even bytes of digits and 0 in the odd bytes of delimiters; the top-bit test of
// scanEightBytes marks every other even byte.
[[gnu::always_inline]] inline bool fourDigitFields(const char* c, char delimiter,
                                                   std::uint64_t& digits) {
  constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFu;
  std::uint64_t word = 0;
  std::memcpy(&word, c, sizeof word);
  const std::uint64_t values = word ^ ((everyByte('0') & kEven) |
                                       (everyByte(static_cast<std::uint8_t>(delimiter)) & ~kEven));
  const std::uint64_t others =
      (((values & everyByte(0x7F)) + everyByte(118)) | values) & everyByte(0x80) & kEven;
  digits = values;
  return (values & ~kEven) == 0 && others == 0;
}

// The eight bytes at `c` against "0" `delimiter` "0" `delimiter` "0" `delimiter` "0"
// `delimiter`: the last digit's byte xor "0" when they differ in that byte alone (a value
// below 10 when it is a digit), 256 or more otherwise.
[[gnu::always_inline]] inline std::uint64_t lastOfFourZeros(const char* c, char delimiter) {
  constexpr std::uint64_t kEven = 0x00FF00FF00FF00FFu;
  constexpr std::uint64_t kLastDigit = std::uint64_t{0xFF} << 48;
  std::uint64_t word = 0;
  std::memcpy(&word, c, sizeof word);
  const std::uint64_t values = word ^ ((everyByte('0') & kEven) |
                                       (everyByte(static_cast<std::uint8_t>(delimiter)) & ~kEven));
  return (values & ~kLastDigit) == 0 ? values >> 48 : 256;
}

// Fields K to K + 3 of a row (its last four) when they are four one-digit fields whose digits their
// factors settled, as the atom line's last four usually are ("0,0,0,7,"): their singles
// from the factors' tables, `c` moved past them. The same singles, one by one, as
// readPlainField takes them.
template <std::size_t K, std::size_t Count>
[[gnu::always_inline]] inline bool readFourDigits(const char*& c, const char* end, char delimiter,
                                                  const std::array<FieldFactor, Count>& factors,
                                                  float* results) {
  static_assert(K + 4 <= Count);
  if (std::endian::native != std::endian::little || end - c < 8 || delimiter == '.' ||
      static_cast<unsigned char>(delimiter - '0') < 10) {
    return false;
  }
  // The usual row end, three zeros and a digit ("0,0,0,7,"): the eight bytes differ from
  // "0,0,0,0," in the last digit's byte alone, and by less than 10 there. The zeros'
  // singles are constants; the digit's is looked up as below.
  if (const std::uint64_t last = lastOfFourZeros(c, delimiter); last < 10) {
    constexpr auto zeroSettled = [](const FieldFactor& factor) {
      return (factor.digitsSettled & 1u) != 0;
    };
    if (zeroSettled(factors[K]) && zeroSettled(factors[K + 1]) && zeroSettled(factors[K + 2]) &&
        (static_cast<unsigned>(factors[K + 3].digitsSettled) >> last & 1u) != 0) {
      results[K] = factors[K].digitSingles[0];
      results[K + 1] = factors[K + 1].digitSingles[0];
      results[K + 2] = factors[K + 2].digitSingles[0];
      results[K + 3] = factors[K + 3].digitSingles[last];
      c += 8;
      return true;
    }
  }
  std::uint64_t digits = 0;
  if (!fourDigitFields(c, delimiter, digits)) return false;
  unsigned settled = 1;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto digit = static_cast<unsigned>(digits >> (16 * i) & 0xFF);
    // A factor that settles every digit (as 1 does) needs no test: for constant factors
    // the comparison folds away.
    if (factors[K + i].digitsSettled != kEveryDigit) {
      settled &= static_cast<unsigned>(factors[K + i].digitsSettled) >> digit;
    }
    results[K + i] = factors[K + i].digitSingles[digit];
  }
  if ((settled & 1u) == 0) return false;
  c += 8;
  return true;
}

template <std::size_t Count, std::size_t... K>
[[gnu::always_inline]] inline std::size_t readRow(const char*& c, const char* end, char delimiter,
                                                  const std::array<FieldFactor, Count>& factors,
                                                  float* results, std::index_sequence<K...>) {
  const int ending = oneDigitEnd(delimiter);
  std::size_t read = 0;
  // The row's last four fields are tried at once first; `done` counts those of them that
  // are read already. The fields before them, which in the rows read here (the atom line's
  // coordinates and radius) seldom have one digit, skip the one-digit test.
  std::size_t done = 0;
  [[maybe_unused]] const auto field = [&](auto index) __attribute__((always_inline)) {
    constexpr std::size_t k = decltype(index)::value;
    if (done != 0) {
      --done;
    } else if constexpr (k + 4 == Count) {
      if (readFourDigits<k>(c, end, delimiter, factors, results)) {
        done = 3;
      } else if (!readPlainField(c, end, delimiter, ending, factors[k], results[k])) {
        return false;
      }
    } else if (!readPlainField<(k + 4 >= Count)>(c, end, delimiter, ending, factors[k],
                                                 results[k])) {
      return false;
    }
    ++read;
    return true;
  };
  // In order, each field only while the ones before it were read (&& stops at the first
  // that is not).
  (void)(field(std::integral_constant<std::size_t, K>{}) && ...);
  return read;
}

// The indices From, From + 1, … of an index sequence 0, 1, ….
template <std::size_t From, std::size_t... K>
constexpr std::index_sequence<From + K...> indicesFrom(std::index_sequence<K...>) {
  return {};
}

}  // namespace plain_detail

// readPlainFields with its factors in a std::span, field by field.
[[gnu::always_inline]] inline std::size_t readPlainFieldsInline(
    std::string_view text, char delimiter, std::span<const FieldFactor> factors, float* results,
    std::size_t& length) {
  const char* const begin = text.data();
  const char* c = begin;
  const int ending = plain_detail::oneDigitEnd(delimiter);
  std::size_t read = 0;
  while (read < factors.size() &&
         plain_detail::readPlainField(c, begin + text.size(), delimiter, ending, factors[read],
                                      results[read])) {
    ++read;
  }
  length = static_cast<std::size_t>(c - begin);
  return read;
}

// readPlainFields with constant factors in a std::array: the fields' steps one after
// another, each with its own factor's constants.
template <std::size_t Count>
[[gnu::always_inline]] inline std::size_t readPlainFieldsInline(
    std::string_view text, char delimiter, const std::array<FieldFactor, Count>& factors,
    float* results, std::size_t& length) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* c = begin;
  std::size_t read = 0;
#if SG_FIELD_LANES
  // The first four fields at once where they are plain, then the rest one by one.
  if constexpr (Count >= 4) {
    if (plain_detail::readFourInLanes(c, end, delimiter, factors, results)) {
      read = 4 + plain_detail::readRow(
                     c, end, delimiter, factors, results,
                     plain_detail::indicesFrom<4>(std::make_index_sequence<Count - 4>{}));
      length = static_cast<std::size_t>(c - begin);
      return read;
    }
  }
#endif
  read =
      plain_detail::readRow(c, end, delimiter, factors, results, std::make_index_sequence<Count>{});
  length = static_cast<std::size_t>(c - begin);
  return read;
}

}  // namespace sg
