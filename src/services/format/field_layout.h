// The reference layout of a number in a numeric field, from its digit form.
//
// The digit form (toDigits of a single, countDigits of a count) is rounded half up to the
// field's decimals (roundDigits). The value then takes the field's positions before the
// point, right-aligned, with its sign directly before the first digit and a 0 before the
// point for a value below 1 when a position is free; then the point and exactly the
// field's decimals. A value that needs 1 to 4 positions more than the field has before its
// point is written in full after a "%", one that needs more in exponential form after it.
// Examples (a · is a blank):
//   1.5 in #####.###        -> ····1.500       -0.0003 in #####.###    -> ···-0.000
//   2.5 in ###              -> ··3             999.5 in ###            -> %1000
//   123456.7 in #####.###   -> %123456.703     1000000000 in #####.### -> %·1000.000E+06
//   0.00005 in ###.####     -> ··0.0000        -123456789 in #####.### -> %-1234.568E+05
// Every other layout of a numeric field (single_layout.h) must give these bytes.
#pragma once

#include <cstddef>

#include "services/format/format_pattern.h"
#include "services/numbers/digits.h"

namespace sg {

// The longest text of one numeric field: "%", p + 4 positions for the sign and the integer
// digits, the point and d decimals (with p + 1 + d <= 24 that is at most 29); the
// exponential form is shorter.
constexpr std::size_t kMaxFieldText = 32;

// The text of `value` in a numeric field; returns its length. `out` holds kMaxFieldText.
std::size_t layNumber(const DigitForm& value, const FieldSpec& field, char* out);

// The singles that a numeric field writes without its overflow form ("%"): from `lowest`
// to `highest`, both included; every other single (and a NaN) takes the "%". Worked out
// from layNumber itself, for a caller that tells the user of values its field could not
// hold, at the cost of two comparisons per value.
//
//   #####.###  -> -9999.9995 (the single just above it) to 99999.9995 (the single below)
struct FieldRange {
  float lowest = 0;
  float highest = 0;
  bool holds(float value) const { return value >= lowest && value <= highest; }
};
FieldRange fittingRange(const FieldSpec& field);

// A value that needs up to this many positions more than the field has before its point
// is written in full after a "%"; beyond that in exponential form.
constexpr int kMaxFullExcess = 4;

// What comes before the integer digits of a value written in full, of `wholeDigits`
// integer digits: blanks, or a "%" when it needs more positions than the field has; then
// its sign, and a 0 for a value below 1 when the field has room for it. Returns the end.
char* putLead(char* out, int wholeDigits, bool negative, const FieldSpec& field);

}  // namespace sg
