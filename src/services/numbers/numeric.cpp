#include "services/numbers/numeric.h"

#include <cmath>

#include "services/errors/run_error.h"
#include "services/numbers/extended.h"

namespace sg {

namespace {

float storeRounded(const Extended& value) {
  const float stored = toSingle(value);
  if (std::isinf(stored)) raiseError(ErrorCode::Overflow);
  return stored;
}

}  // namespace

float storeSingle(double value) { return storeRounded(fromDouble(value)); }

float scaleToSingle(double value, float factor) {
  return storeRounded(multiply(fromDouble(value), fromFloat(factor)));
}

std::int16_t toInteger(double value) {
  // The negated test also turns away a NaN. Inside it the whole part fits an int and the
  // fraction value − whole is exact (both are multiples of the value's last bit).
  if (!(value > -32769.0 && value < 32768.0)) raiseError(ErrorCode::Overflow);
  int whole = static_cast<int>(value);  // toward zero
  const double fraction = value - whole;
  const double distance = std::fabs(fraction);
  if (distance > 0.5 || (distance == 0.5 && whole % 2 != 0)) whole += fraction > 0 ? 1 : -1;
  if (whole < -32768 || whole > 32767) raiseError(ErrorCode::Overflow);
  return static_cast<std::int16_t>(whole);
}

Ordering compareNumbers(float first, float second) {
  if (first < second) return Ordering::Less;
  if (first > second) return Ordering::Greater;
  if (first == second) return Ordering::Equal;
  raiseError(ErrorCode::Overflow);  // unordered: the invalid operation of the arithmetic unit
}

}  // namespace sg
