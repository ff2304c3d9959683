// The first four fields of a row read together in SSE2 registers, for readPlainFieldsInline.
//
// readFourInLanes(c, end, delimiter, factors, results) reads the four fields at c as
// readPlainField reads them one after another, when all four are plain (an optional "-",
// one to eight digits and points, at most one point, at least one digit), each followed by
// the delimiter, and each product outside the halfway window: then the same four singles,
// and c moved past the fourth delimiter. Otherwise it returns false with c and the results
// as they were, and the caller reads the fields one by one. It needs kLaneText bytes from c
// on, and the fourth field ending within them.
//
// Each field's bytes are put last in a 64-bit lane (zeros before them: no byte of a plain
// field is 0), two fields to a register. Per byte, masks tell digits, the point, the sign
// and the zeros before the field; the point is taken out by moving the digits before it up
// one byte; the digits become a whole number below 10^8 in three multiplies over 16-, 32-
// and 64-bit lanes; the product with the factor over the power of ten of its decimals, the
// halfway test and the rounding to a single are nearestScaled's, two doubles at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "services/numbers/field_reader.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define SG_FIELD_LANES 1
#else
#define SG_FIELD_LANES 0
#endif

namespace sg::plain_detail {

// The bytes from the row's start that readFourInLanes looks at.
inline constexpr std::size_t kLaneText = 32;

#if SG_FIELD_LANES

// The `length` (1 to 8) bytes at `c` last in a word, zeros before them.
[[gnu::always_inline]] inline std::uint64_t lastInWord(const char* c, unsigned length) {
  std::uint64_t word = 0;
  std::memcpy(&word, c, sizeof word);
  return word << (8 * (8 - length));
}

// What one register of two fields gives: their digits as two whole numbers (each in the
// low half of its 64-bit lane), their decimals (likewise), their signs (1 in a lane whose
// field has a "-"), and `wrong`, with some byte set when a field is not plain.
struct LanePair {
  __m128i digits;
  __m128i decimals;
  __m128i negative;
  __m128i wrong;
  int digitBytes;  // the movemask of the digit bytes: 8 bits per field
};

[[gnu::always_inline]] inline LanePair readLanePair(__m128i text) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i before = _mm_cmpeq_epi8(text, zero);  // the zeros before the field
  const __m128i minus = _mm_cmpeq_epi8(text, _mm_set1_epi8('-'));
  const __m128i point = _mm_cmpeq_epi8(text, _mm_set1_epi8('.'));
  const __m128i offset = _mm_sub_epi8(text, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
  // Any other byte, a "-" after the field's first byte, and a second point are wrong.
  const __m128i known = _mm_or_si128(_mm_or_si128(digit, point), _mm_or_si128(minus, before));
  __m128i wrong = _mm_cmpeq_epi8(known, zero);
  const __m128i inField = _mm_cmpeq_epi8(before, zero);
  wrong = _mm_or_si128(wrong, _mm_and_si128(minus, _mm_slli_epi64(inField, 8)));
  // From the first point on: 0 minus the lane's point bits taken one per byte, which for one
  // point at byte j is all ones from bit 8j up. (With a second point at byte k the bytes j
  // to k - 1 are all ones as well, so that afterPoint marks byte k and the second point is
  // found wrong below; the lane's other bytes then matter no more.)
  const __m128i one = _mm_set1_epi8(1);
  const __m128i fromPoint = _mm_sub_epi64(zero, _mm_and_si128(point, one));
  const __m128i afterPoint = _mm_slli_epi64(fromPoint, 8);
  wrong = _mm_or_si128(wrong, _mm_and_si128(point, afterPoint));
  // The digits' values, 0 in every other byte; in a lane with a point (its top byte is then
  // in fromPoint), the bytes below the point move up one byte, over it.
  const __m128i values = _mm_and_si128(offset, digit);
  const __m128i withPoint = _mm_shuffle_epi32(_mm_srai_epi32(fromPoint, 31), 0xF5);
  const __m128i belowPoint = _mm_andnot_si128(fromPoint, withPoint);
  const __m128i digits = _mm_or_si128(_mm_andnot_si128(belowPoint, values),
                                      _mm_slli_epi64(_mm_and_si128(values, belowPoint), 8));
  // Pairs of bytes (the first one times 10), then pairs of those (times 100), then the two
  // halves (times 10^4): the first byte is the most significant digit.
  const __m128i low = _mm_set1_epi16(0x00FF);
  // (The 10 kept from the compiler's folding, which would replace the multiply by three
  // shifts and adds.)
  __m128i ten = _mm_set1_epi16(10);
  asm("" : "+x"(ten));
  const __m128i tens =
      _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(digits, low), ten), _mm_srli_epi16(digits, 8));
  const __m128i hundreds = _mm_madd_epi16(tens, _mm_set1_epi32(0x00010064));
  const __m128i whole =
      _mm_add_epi64(_mm_mul_epu32(hundreds, _mm_set1_epi32(10000)), _mm_srli_epi64(hundreds, 32));
  return {whole, _mm_sad_epu8(_mm_and_si128(afterPoint, one), zero),
          _mm_sad_epu8(_mm_and_si128(minus, one), zero), wrong, _mm_movemask_epi8(digit)};
}

template <std::size_t Count>
[[gnu::always_inline]] inline bool readFourInLanes(const char*& c, const char* end, char delimiter,
                                                   const std::array<FieldFactor, Count>& factors,
                                                   float* results) {
  static_assert(Count >= 4);
  if (!(factors[0].usable && factors[1].usable && factors[2].usable && factors[3].usable)) {
    return false;
  }
  if (end - c < static_cast<std::ptrdiff_t>(kLaneText)) return false;
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16));
  const __m128i ends = _mm_set1_epi8(delimiter);
  const __m128i zero = _mm_setzero_si128();
  const auto mask = [](__m128i low, __m128i high) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
           static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << 16;
  };
  std::uint32_t delimiters = mask(_mm_cmpeq_epi8(first, ends), _mm_cmpeq_epi8(second, ends));
  const std::uint32_t nuls = mask(_mm_cmpeq_epi8(first, zero), _mm_cmpeq_epi8(second, zero));
  // The four delimiters' places (32 for one that is missing).
  const auto e0 = static_cast<unsigned>(std::countr_zero(delimiters));
  delimiters &= delimiters - 1;
  const auto e1 = static_cast<unsigned>(std::countr_zero(delimiters));
  delimiters &= delimiters - 1;
  const auto e2 = static_cast<unsigned>(std::countr_zero(delimiters));
  delimiters &= delimiters - 1;
  const auto e3 = static_cast<unsigned>(std::countr_zero(delimiters));
  const unsigned l0 = e0;
  const unsigned l1 = e1 - e0 - 1;
  const unsigned l2 = e2 - e1 - 1;
  const unsigned l3 = e3 - e2 - 1;
  // Fields of 1 to 8 bytes (what wraps below 1 is large), the fourth field's word within
  // the text, and no 0 byte in them (it would pass for the zeros before a field).
  if (((l0 - 1) | (l1 - 1) | (l2 - 1) | (l3 - 1)) >= 8 || e3 >= kLaneText ||
      e2 + 1 + 8 > static_cast<std::size_t>(end - c) || (nuls & ((2u << e3) - 1)) != 0) {
    return false;
  }
  const auto pair = [](std::uint64_t low, std::uint64_t high) {
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
  };
  const LanePair p01 = readLanePair(pair(lastInWord(c, l0), lastInWord(c + e0 + 1, l1)));
  const LanePair p23 = readLanePair(pair(lastInWord(c + e1 + 1, l2), lastInWord(c + e2 + 1, l3)));
  // Every field has a digit: no byte of the digit masks is 0.
  const std::uint32_t digitBytes =
      static_cast<std::uint32_t>(p01.digitBytes) | static_cast<std::uint32_t>(p23.digitBytes) << 16;
  const bool someWithout = ((digitBytes - 0x01010101u) & ~digitBytes & 0x80808080u) != 0;
  if (someWithout || _mm_movemask_epi8(_mm_or_si128(p01.wrong, p23.wrong)) != 0) return false;

  // digits × (factor / 10^decimals), two fields to a register of doubles.
  // (A lane's decimals are in its low 16 bits: words 0 and 4.)
  const auto over = [&](std::size_t k, int decimals) {
    return factors[k].overPowers[static_cast<std::size_t>(decimals)];
  };
  const __m128d powers01 = _mm_set_pd(over(1, _mm_extract_epi16(p01.decimals, 4)),
                                      over(0, _mm_cvtsi128_si32(p01.decimals)));
  const __m128d powers23 = _mm_set_pd(over(3, _mm_extract_epi16(p23.decimals, 4)),
                                      over(2, _mm_cvtsi128_si32(p23.decimals)));
  const __m128i digits01 = _mm_shuffle_epi32(p01.digits, 0x08);  // the two low halves
  const __m128i digits23 = _mm_shuffle_epi32(p23.digits, 0x08);
  const __m128d products01 = _mm_mul_pd(_mm_cvtepi32_pd(digits01), powers01);
  const __m128d products23 = _mm_mul_pd(_mm_cvtepi32_pd(digits23), powers23);
  // The halfway window of nearestScaled on the low 29 bits, which lie in each double's low
  // half: rest − (2^28 − margin) from 0 to 2 × margin. (The high halves give 0 − (2^28 −
  // margin), below 0.)
  constexpr int kMargin = 16;
  const auto inWindow = [&](__m128d products) {
    const __m128i rest = _mm_and_si128(_mm_castpd_si128(products), _mm_set1_epi64x(0x1FFFFFFF));
    const __m128i from = _mm_sub_epi32(rest, _mm_set1_epi32((1 << 28) - kMargin));
    return _mm_and_si128(_mm_cmpgt_epi32(from, _mm_set1_epi32(-1)),
                         _mm_cmplt_epi32(from, _mm_set1_epi32(2 * kMargin + 1)));
  };
  if (_mm_movemask_epi8(_mm_or_si128(inWindow(products01), inWindow(products23))) != 0) {
    return false;
  }
  // The singles nearest to the products, with the field's sign unless its digits are 0.
  const __m128 singles = _mm_movelh_ps(_mm_cvtpd_ps(products01), _mm_cvtpd_ps(products23));
  const __m128i digits = _mm_unpacklo_epi64(digits01, digits23);
  const __m128i negative = _mm_unpacklo_epi64(_mm_shuffle_epi32(p01.negative, 0x08),
                                              _mm_shuffle_epi32(p23.negative, 0x08));
  const __m128i signs =
      _mm_andnot_si128(_mm_cmpeq_epi32(digits, zero), _mm_slli_epi32(negative, 31));
  _mm_storeu_ps(results, _mm_or_ps(singles, _mm_castsi128_ps(signs)));
  c += e3 + 1;
  return true;
}

#endif

}  // namespace sg::plain_detail
