#include "services/numbers/number_reader.h"

#include <cstddef>
#include <cstdint>

#include "services/errors/run_error.h"
#include "services/numbers/extended.h"
#include "services/numbers/power_table.h"

namespace sg {

namespace {

// At most this many characters are examined, counted from the first one after the
// leading blanks, tabs and line feeds.
constexpr std::size_t kExaminationLimit = 255;

// 10^17 ≤ M < 10^18 < 2^60: eighteen digits always fit a 64-bit significand exactly.
constexpr int kSignificantDigits = 18;

// The exponent digits stop growing here (further digits are still read).
constexpr int kExponentCeiling = 32767;

// E = K − 18 + X is limited to this range: with M ≥ 10^17, 10^17 × 10^-346 ≈ 2^-1093 is
// below half the smallest subnormal double (2^-1075) and 10^17 × 10^314 is beyond the
// double range, so the limits change no result; they keep |E| within the table's octal
// digits (346 = 532 in octal).
constexpr int kMinExponent = -346;
constexpr int kMaxExponent = 314;

// (2 − 2^-53) × 2^1023 = (2^54 − 1) × 2^970: halfway between the largest finite double and
// 2^1024. A value at or above it would round to infinity.
constexpr Extended kOverflowLimit{false, 960, 0xFFFFFFFFFFFFFC00u};

// 10^0 … 10^17, to pad the counted digits on the right to exactly 18.
constexpr std::uint64_t kPadding[kSignificantDigits] = {
    1u,
    10u,
    100u,
    1000u,
    10000u,
    100000u,
    1000000u,
    10000000u,
    100000000u,
    1000000000u,
    10000000000u,
    100000000000u,
    1000000000000u,
    10000000000000u,
    100000000000000u,
    1000000000000000u,
    10000000000000000u,
    100000000000000000u,
};

constexpr bool isIgnorable(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool isLeadingSkip(char c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// What a scan of the examined characters found. `stop` is the position of the first
// character after the number (past any ignored blanks), where the type suffix may stand.
struct DecimalScan {
  bool negative = false;
  bool anyDigit = false;  // at least one mantissa digit, zeros included
  bool sawPoint = false;
  bool sawExponent = false;  // an E or D marker, with or without digits
  std::uint64_t digits = 0;  // the first 18 significant digits as a whole number
  int digitCount = 0;        // how many of them (0: the mantissa is zero)
  int pointPosition = 0;     // K: the decimal exponent of the first significant digit + 1
  int exponent = 0;          // X, signed, magnitude at most 32767
  std::size_t stop = 0;
};

struct RadixScan {
  double value = 0;
  std::size_t stop = 0;
  bool anyDigit = false;
};

DecimalScan scanDecimal(std::string_view s) {
  DecimalScan scan;
  std::size_t i = 0;
  const std::size_t n = s.size();
  const auto skipIgnorable = [&] {
    while (i < n && isIgnorable(s[i])) ++i;
  };

  skipIgnorable();
  if (i < n && (s[i] == '+' || s[i] == '-')) scan.negative = s[i++] == '-';

  int wholeDigits = 0;      // significant digits before the point, dropped ones included
  int zerosAfterPoint = 0;  // zeros between the point and the first significant digit
  // Digits are tested first: they are by far the most frequent characters.
  for (; i < n; ++i) {
    const char c = s[i];
    if (isDecimalDigit(c)) {
      scan.anyDigit = true;
      if (scan.digitCount == 0 && c == '0') {
        if (scan.sawPoint) ++zerosAfterPoint;
        continue;
      }
      if (scan.digitCount < kSignificantDigits) {
        scan.digits = scan.digits * 10 + static_cast<std::uint64_t>(c - '0');
        ++scan.digitCount;
      }
      if (!scan.sawPoint) ++wholeDigits;
    } else if (c == '.' && !scan.sawPoint) {
      scan.sawPoint = true;
    } else if (!isIgnorable(c)) {
      break;
    }
  }
  // Only one of the two is nonzero: zeros after the point are counted only while no
  // significant digit has been seen, and then none stood before the point.
  scan.pointPosition = wholeDigits - zerosAfterPoint;

  if (i < n && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    scan.sawExponent = true;
    ++i;
    skipIgnorable();
    bool negativeExponent = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negativeExponent = s[i++] == '-';
    int magnitude = 0;
    for (;; ++i) {
      skipIgnorable();
      if (i == n || !isDecimalDigit(s[i])) break;
      magnitude = magnitude * 10 + (s[i] - '0');
      if (magnitude > kExponentCeiling) magnitude = kExponentCeiling;
    }
    scan.exponent = negativeExponent ? -magnitude : magnitude;
  }
  scan.stop = i;
  return scan;
}

// M × 10^E in the working format, by up to three table products (level 0, 1, 2; each
// rounded to 64 bits), then rounded to a double.
double decimalValue(const DecimalScan& scan) {
  if (scan.digitCount == 0) return 0.0;  // +0, whatever the sign and exponent
  const std::uint64_t m = scan.digits * kPadding[kSignificantDigits - scan.digitCount];
  int e = scan.pointPosition - kSignificantDigits + scan.exponent;
  if (e < kMinExponent) e = kMinExponent;
  if (e > kMaxExponent) e = kMaxExponent;

  Extended r = fromInteger(m);
  const bool positive = e > 0;
  const int magnitude = positive ? e : -e;
  for (int level = 0; level < kPowerLevels; ++level) {
    const int digit = (magnitude >> (3 * level)) & 7;
    if (digit != 0) r = multiply(r, powerOfTen(positive, level, digit));
  }
  if (compareMagnitude(r, kOverflowLimit) >= 0) raiseError(ErrorCode::Overflow);
  r.negative = scan.negative;
  return toDouble(r);
}

int digitValue(char c, int base) {
  int value = 99;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  return value < base ? value : -1;
}

// `s` begins with "&". Digits accumulate modulo 2^32: a number longer than 32 bits keeps
// its low 32 bits. With no digit at all the value is 0.
RadixScan scanRadix(std::string_view s) {
  std::size_t i = 1;
  const std::size_t n = s.size();
  int base = 8;
  if (i < n && (s[i] == 'H' || s[i] == 'h')) {
    base = 16;
    ++i;
  } else if (i < n && (s[i] == 'O' || s[i] == 'o')) {
    ++i;
  }
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::uint32_t bits = 0;
  const std::size_t firstDigit = i;
  for (int d; i < n && (d = digitValue(s[i], base)) >= 0; ++i) {
    bits = bits * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  if (negative) bits = 0u - bits;
  // A 16-bit reading unless the upper half is in use or a "&" suffix asks for 32 bits.
  const bool longSuffix = i < n && s[i] == '&';
  RadixScan scan;
  scan.value = (bits >> 16) == 0 && !longSuffix ? static_cast<std::int16_t>(bits)
                                                : static_cast<std::int32_t>(bits);
  scan.stop = i;
  scan.anyDigit = i > firstDigit;
  return scan;
}

// The type suffix at `c`. "%" and "&" demand a whole-number literal within 16 and 32
// bits; "#", "!" and every other character leave the value alone.
void checkSuffix(char c, bool wholeLiteral, double value) {
  if (c == '%' && !(wholeLiteral && value >= -32768.0 && value <= 32767.0)) {
    raiseError(ErrorCode::TypeMismatch);
  }
  if (c == '&' && !(wholeLiteral && value >= -2147483648.0 && value <= 2147483647.0)) {
    raiseError(ErrorCode::TypeMismatch);
  }
}

}  // namespace

NumberReading readNumberNoting(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && isLeadingSkip(text[start])) ++start;
  const std::string_view examined = text.substr(start, kExaminationLimit);

  NumberReading reading;
  bool wholeLiteral = true;  // radix numbers always are, even without digits
  std::size_t stop = 0;
  if (!examined.empty() && examined[0] == '&') {
    const RadixScan scan = scanRadix(examined);
    reading.value = scan.value;
    reading.anyDigit = scan.anyDigit;
    stop = scan.stop;
  } else {
    const DecimalScan scan = scanDecimal(examined);
    reading.value = decimalValue(scan);  // may raise Overflow, before any suffix is looked at
    reading.anyDigit = scan.anyDigit;
    wholeLiteral = scan.anyDigit && !scan.sawPoint && !scan.sawExponent;
    stop = scan.stop;
  }
  if (stop < examined.size()) {
    const char suffix = examined[stop];
    checkSuffix(suffix, wholeLiteral, reading.value);
    if (suffix == '#' || suffix == '!' || suffix == '%' || suffix == '&') ++stop;
  }
  reading.end = start + stop;
  return reading;
}

double readNumber(std::string_view text) { return readNumberNoting(text).value; }

}  // namespace sg
