// The numeric model: stored values are singles, working values have a 64-bit significand.
#pragma once

#include <cstdint>

namespace sg {

// A double from readNumber stored unscaled into a single: rounded to nearest, ties to even
// (subnormal or zero when too small, silently); RunError 6 when the rounded magnitude
// exceeds the largest finite single.
float storeSingle(double value);

// value × factor formed in the working format (the exact product rounded to a 64-bit
// significand), then stored into a single as above. This double rounding is deliberate:
// it is what the stored coordinates of every existing include file were computed with.
float scaleToSingle(double value, float factor);

// Nearest whole number, ties to even; RunError 6 outside -32768 … 32767.
std::int16_t toInteger(double value);

enum class Ordering { Less, Equal, Greater };

// Exact comparison; +0 equals -0.
Ordering compareNumbers(float first, float second);

}  // namespace sg
