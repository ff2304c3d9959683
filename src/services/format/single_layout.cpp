#include "services/format/single_layout.h"

#include <cmath>
#include <string_view>

namespace sg {

namespace {

using layout_detail::kWordDigits;

constexpr const char* kDigitPairs =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 10^0 … 10^8: the scales of up to kMaxFixedDecimals decimals and the limits of fitDigits.
constexpr std::uint64_t kTens[kWordDigits + 1] = {1,      10,      100,      1000,     10000,
                                                  100000, 1000000, 10000000, 100000000};

__extension__ typedef unsigned __int128 Uint128;

// floor(n / 10^d) as the top 64 bits of n × kInverseTens[d], exactly for every n below
// 2^40 (here n = |value| × 10^d rounded, below 10^11 < 2^37). For d >= 1 the entry is
// floor(2^64 / 10^d) + 1 = (2^64 + e) / 10^d with 0 < e <= 10^d, so n × entry / 2^64
// exceeds n / 10^d by n × e / (10^d × 2^64) < 2^40 / 2^64 = 2^-24: never enough to reach
// the next whole number, which lies at least 1 / 10^d >= 2^-20 above a quotient that is
// not whole, and at 1 above one that is. For d = 0 the quotient is n itself; 2^64 does not
// fit the table, so that entry is unused and kept 0.
constexpr std::uint64_t inverseTen(std::uint64_t power) {
  return power == 1 ? 0 : static_cast<std::uint64_t>((Uint128{1} << 64) / power) + 1;
}
constexpr std::uint64_t kInverseTens[kMaxFixedDecimals + 1] = {
    inverseTen(kTens[0]), inverseTen(kTens[1]), inverseTen(kTens[2]), inverseTen(kTens[3]),
    inverseTen(kTens[4]), inverseTen(kTens[5]), inverseTen(kTens[6])};

// rounded / 10^decimals, as above.
std::uint64_t wholePart(std::uint64_t rounded, int decimals) {
  if (decimals == 0) return rounded;
  return static_cast<std::uint64_t>((Uint128{rounded} * kInverseTens[decimals]) >> 64);
}

constexpr char kBlanks[kMaxFieldPositions + 1] = "                        ";

// The point and the field's decimals of `decimals` (below 10^decimals); nothing for a
// field without a point. The decimals are written as six, `decimals` × 10^(6 - decimals)
// in three pairs without a loop, and the field ends after its own: up to 6 - decimals
// bytes beyond it are written and left to be overwritten (kLayRoom holds them).
char* putDecimalsFromBits(char* out, std::uint32_t decimals, const FieldSpec& field) {
  if (!field.point) return out;
  *out++ = '.';
  if (field.decimals == 0) return out;
  const auto six = static_cast<std::uint32_t>(decimals * kTens[kMaxFixedDecimals - field.decimals]);
  std::memcpy(out, kDigitPairs + 2 * (six / 10000), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (six / 100 % 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (six % 100), 2);
  return out + field.decimals;
}

}  // namespace

// layNumber(toDigits(value), field) from `fixed` (toFixedDigits) for the values that
// fitDigits leaves.
std::size_t layFixedDigits(const FixedDigits& fixed, const FieldSpec& field, char* out) {
  const std::uint64_t rounded = fixed.units;
  const bool negative = fixed.negative;
  // By a multiply: a division by a table value would be a slow division instruction.
  const std::uint64_t whole = wholePart(rounded, field.decimals);  // at most 100000
  const auto decimals = static_cast<std::uint32_t>(rounded - whole * kTens[field.decimals]);
  int wholeDigits = 0;
  while (wholeDigits <= kMaxFixedDecimals && whole >= kTens[wholeDigits]) ++wholeDigits;
  const int needed = wholeDigits + (negative ? 1 : 0);
  if (needed > field.before + kMaxFullExcess) return 0;
  if (needed > field.before) {
    // The "%" form, from the left as the reference layout writes it.
    char* const start = out;
    out = putLead(out, wholeDigits, negative, field);
    for (int t = wholeDigits - 1; t >= 0; --t) {
      *out++ = static_cast<char>('0' + whole / kTens[t] % 10);
    }
    return static_cast<std::size_t>(putDecimalsFromBits(out, decimals, field) - start);
  }
  // Within the field's width: the positions before the point are blanks (one fixed-size
  // store of kMaxFieldPositions, which the kMaxFieldText of `out` holds), overwritten from
  // the right by the digits, two at a time, or by a 0 for a value below 1 when there is
  // room, and then by the sign.
  static_assert(kMaxFieldPositions <= kMaxFieldText);
  std::memcpy(out, kBlanks, kMaxFieldPositions);
  char* const end = putDecimalsFromBits(out + field.before, decimals, field);
  char* at = out + field.before;
  if (wholeDigits == 0) {
    if (needed < field.before) *--at = '0';
  } else {
    auto w = static_cast<std::uint32_t>(whole);
    for (; w >= 100; w /= 100) {
      at -= 2;
      std::memcpy(at, kDigitPairs + 2 * (w % 100), 2);
    }
    if (w >= 10) {
      at -= 2;
      std::memcpy(at, kDigitPairs + 2 * w, 2);
    } else {
      *--at = static_cast<char>('0' + w);
    }
  }
  if (negative) *--at = '-';
  return static_cast<std::size_t>(end - out);
}

// Non-finite values, then every other one from its digit form.
std::size_t layOtherSingle(float value, const FieldSpec& field, char* out) {
  if (!std::isfinite(value)) {
    // Never met in a conversion (the numeric model stops before a value becomes
    // non-finite); written as an overflowing field so that it cannot pass for a number.
    const std::string_view text = std::isnan(value) ? "%NAN" : value < 0 ? "%-INF" : "%INF";
    std::memcpy(out, text.data(), text.size());
    return text.size();
  }
  return layNumber(toDigits(value), field, out);
}

}  // namespace sg
