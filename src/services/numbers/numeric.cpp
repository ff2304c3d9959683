/*
 * Narrows working-format values to singles behind one shared overflow check, and orders singles by
 * three hardware comparisons, all of which a NaN fails.
 */
#include "services/numbers/numeric.h"

#include <cmath>

#include "services/errors/run_error.h"
#include "services/numbers/extended.h"

namespace sg {

namespace {

float storeRounded(const Extended& value) {
  const float stored = toSingle(value);
  // Tested after the rounding, since toSingle can turn a finite value into infinity; 1e-50 passes
  // as 0.
  if (std::isinf(stored)) raiseError(ErrorCode::Overflow);
  return stored;
}

}  // namespace

float storeSingle(double value) { return storeRounded(fromDouble(value)); }

float scaleToSingle(double value, float factor) {
  return storeRounded(multiply(fromDouble(value), fromFloat(factor)));
}

Ordering compareNumbers(float first, float second) {
  if (first < second) return Ordering::Less;
  if (first > second) return Ordering::Greater;
  if (first == second) return Ordering::Equal;
  raiseError(ErrorCode::Overflow);  // unordered: the invalid operation of the arithmetic unit
}

}  // namespace sg
