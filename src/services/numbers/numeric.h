// The numeric model: stored values are singles, working values have a 64-bit significand.
//
// Every rounding here goes through the working format of extended.h, in integer arithmetic.
// compareNumbers uses hardware doubles and floats only for steps that are exact
// (comparisons), which no rounding mode or precision can change; so the results are the
// same bits on every CPU and compiler. (The field reader's shortcut reaches the same singles
// as scaleToSingle by a hardware product instead; field_reader.h says when and why that is
// safe.) A value that is not a number can only come from an invalid operation, which is
// RunError 6 wherever it shows up.
//
// Examples:  storeSingle(1e-50) == 0        storeSingle(1e39) -> RunError 6
//            scaleToSingle(3.5e40, 0.01f) -> RunError 6
#pragma once

namespace sg {

// A double from readNumber stored unscaled into a single: rounded to nearest, ties to even
// (subnormal or zero when too small, silently); RunError 6 when the rounded magnitude
// exceeds the largest finite single.
float storeSingle(double value);

// value × factor formed in the working format (the exact product rounded to a 64-bit
// significand), then stored into a single as above. This double rounding is deliberate:
// it is what the stored coordinates of every existing include file were computed with.
float scaleToSingle(double value, float factor);

enum class Ordering { Less, Equal, Greater };

// Exact comparison; +0 equals -0; a NaN operand is RunError 6.
Ordering compareNumbers(float first, float second);

}  // namespace sg
