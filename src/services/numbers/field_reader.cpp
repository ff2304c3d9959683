#include "services/numbers/field_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "services/numbers/number_reader.h"
#include "services/numbers/numeric.h"

namespace sg {

namespace {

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

// The single nearest to plain × factor, when it is certainly what the general path gives.
[[gnu::always_inline]] inline bool nearestSingle(const PlainDecimal& plain,
                                                 const FieldFactor& factor, float& result) {
  return factor.usable &&
         nearestScaled(plain.digits, plain.negative,
                       factor.overPowers[static_cast<std::size_t>(plain.decimals)], result);
}

}  // namespace

std::size_t readPlainFields(std::string_view text, char delimiter,
                            std::span<const FieldFactor> factors, float* results,
                            std::size_t& length) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* c = begin;
  std::size_t read = 0;
  // A one-digit field ends at the delimiter, unless that is the point, which would continue
  // it: then no byte matches (-1).
  const int oneDigitEnd = delimiter == '.' ? -1 : static_cast<unsigned char>(delimiter);
  for (; read < factors.size(); ++read) {
    const FieldFactor& factor = factors[read];
    // A field of one digit ("0", "7"), as the unused values and the type usually are: the
    // digit and the delimiter after it tested at once, its single taken from the factor.
    if (end - c >= 2 && static_cast<unsigned char>(c[0] - '0') < 10 &&
        static_cast<unsigned char>(c[1]) == oneDigitEnd) {
      const auto digit = static_cast<unsigned>(c[0] - '0');
      if ((factor.digitsSettled >> digit & 1u) == 0) break;
      results[read] = factor.digitSingles[digit];
      c += 2;
      continue;
    }
    // A field with at least eight bytes of text after its sign, read from one load when it
    // ends within them (and so before the text's end).
    if (std::endian::native == std::endian::little && end - c > 8) {
      PlainDecimal plain;
      plain.negative = c[0] == '-';
      const char* const stop = scanEightBytes(c + (plain.negative ? 1 : 0), plain);
      if (stop != nullptr && *stop == delimiter && nearestSingle(plain, factor, results[read])) {
        c = stop + 1;
        continue;
      }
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

float readSingleNoting(std::string_view text, const FieldFactor& factor, FieldNote& note) {
  PlainDecimal plain;
  float result = 0;
  const char* const end = text.data() + text.size();
  // (scanPlain gives null for a text without digits, which an empty view's end may be too.)
  const char* const stop = scanPlain(text.data(), end, plain);
  if (stop != nullptr && stop == end && nearestSingle(plain, factor, result)) {
    note = FieldNote{};
    return result;
  }
  const NumberReading reading = readNumberNoting(text);
  note.value = reading.value;
  note.stop = reading.end;
  // What follows the number's end is ignored; blanks there hide nothing.
  const bool rest = text.find_first_not_of(" \t\n\r", reading.end) != std::string_view::npos;
  note.reading = !reading.anyDigit ? FieldReading::NoDigit
                 : rest            ? FieldReading::StoppedEarly
                                   : FieldReading::Whole;
  return factor.value == 1.0F ? storeSingle(reading.value)
                              : scaleToSingle(reading.value, factor.value);
}

float readSingle(std::string_view text, const FieldFactor& factor) {
  FieldNote note;
  return readSingleNoting(text, factor, note);
}

}  // namespace sg
