#include "services/format/field_layout.h"

#include <cstdint>

#include "services/numbers/bit_patterns.h"

namespace sg {

char* putLead(char* out, int wholeDigits, bool negative, const FieldSpec& field) {
  const int needed = wholeDigits + (negative ? 1 : 0);
  bool leadingZero = false;
  if (needed > field.before) {
    *out++ = '%';
  } else {
    leadingZero = wholeDigits == 0 && needed < field.before;
    for (int b = field.before - needed - (leadingZero ? 1 : 0); b > 0; --b) *out++ = ' ';
  }
  if (negative) *out++ = '-';
  if (leadingZero) *out++ = '0';
  return out;
}

namespace {

bool isZero(const DigitForm& form) { return form.count == 1 && form.digits[0] == '0'; }

// Digit `index` of the first `count` digits of `form`, counted from 0; "0" outside them.
char digitAt(const DigitForm& form, int count, int index) {
  return index >= 0 && index < count ? form.digits[static_cast<std::size_t>(index)] : '0';
}

char* putDecimalPart(char* out, const DigitForm& form, int count, int firstIndex,
                     const FieldSpec& field) {
  if (!field.point) return out;
  *out++ = '.';
  for (int j = 0; j < field.decimals; ++j) *out++ = digitAt(form, count, firstIndex + j);
  return out;
}

// The exponential form after the "%": the mantissa with one position of the field kept for
// the sign and q = p − 1 integer digits, then E, the exponent's sign and two digits.
char* putExponential(char* out, const DigitForm& value, const FieldSpec& field) {
  const int wholeDigits = field.before - 1;
  const DigitForm shown = roundDigits(value, wholeDigits + field.decimals);
  *out++ = value.negative ? '-' : ' ';
  for (int t = 0; t < wholeDigits; ++t) *out++ = digitAt(shown, shown.count, t);
  out = putDecimalPart(out, shown, shown.count, wholeDigits, field);
  const int exponent = shown.exponent - wholeDigits;
  const int magnitude = exponent < 0 ? -exponent : exponent;
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  // A count of 64 bits has at most 20 digits and a single's exponent stays below 40.
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

// The integer digits of a value rounded to the field (`shown`; none for a zero).
int wholeDigitsOf(const DigitForm& shown, bool zero) {
  return zero || shown.exponent < 0 ? 0 : shown.exponent;
}

bool needsExponential(const DigitForm& shown, bool zero, bool negative, const FieldSpec& field) {
  return wholeDigitsOf(shown, zero) + (negative ? 1 : 0) > field.before + kMaxFullExcess;
}

// The field's text of a value already rounded to its last decimal place, in full.
std::size_t layRounded(const DigitForm& shown, bool zero, bool negative, const FieldSpec& field,
                       char* out) {
  char* const start = out;
  // A zero has no digits and its point right before the decimals.
  const int count = zero ? 0 : shown.count;
  const int exponent = zero ? 0 : shown.exponent;
  const int wholeDigits = wholeDigitsOf(shown, zero);
  out = putLead(out, wholeDigits, negative, field);
  for (int t = 0; t < wholeDigits; ++t) *out++ = digitAt(shown, count, t);
  out = putDecimalPart(out, shown, count, exponent, field);
  return static_cast<std::size_t>(out - start);
}

}  // namespace

std::size_t layNumber(const DigitForm& value, const FieldSpec& field, char* out) {
  // Round to the field's last decimal place: k significant digits reach the field.
  DigitForm shown = value;
  bool zero = isZero(value);
  const int reaching = value.exponent + field.decimals;
  if (!zero && reaching < 0) zero = true;
  if (!zero && reaching < value.count) {
    shown = roundDigits(value, reaching);
    zero = isZero(shown);
  }
  if (needsExponential(shown, zero, value.negative, field)) {
    *out = '%';
    return static_cast<std::size_t>(putExponential(out + 1, value, field) - out);
  }
  return layRounded(shown, zero, value.negative, field, out);
}

namespace {

// Whether the single of bit pattern `bits` (a finite one) fits the field.
bool fitsField(std::uint32_t bits, const FieldSpec& field) {
  char text[kMaxFieldText];
  layNumber(toDigits(Single::fromBits(bits).value()), field, text);
  return text[0] != '%';
}

// The largest magnitude, as a bit pattern with `sign`, that fits the field: the singles of
// one sign grow with their patterns, and a wider magnitude never fits where a narrower
// one does not (its rounded digits are at least as many). Zero always fits.
std::uint32_t widestFitting(std::uint32_t sign, const FieldSpec& field) {
  std::uint32_t fits = 0;            // magnitude bits of a single that fits
  std::uint32_t wide = 0x7F800000u;  // of one that does not: the infinity
  while (wide - fits > 1) {
    const std::uint32_t middle = fits + (wide - fits) / 2;
    (fitsField(sign | middle, field) ? fits : wide) = middle;
  }
  return sign | fits;
}

}  // namespace

FieldRange fittingRange(const FieldSpec& field) {
  return FieldRange{Single::fromBits(widestFitting(Single::kSignMask, field)).value(),
                    Single::fromBits(widestFitting(0, field)).value()};
}

}  // namespace sg
