#include "convert/atom_types.h"

#include "services/errors/run_error.h"
#include "services/numbers/numeric.h"

namespace sg {

namespace {

bool isLess(float a, float b) { return compareNumbers(a, b) == Ordering::Less; }
bool isGreater(float a, float b) { return compareNumbers(a, b) == Ordering::Greater; }
bool isEqual(float a, float b) { return compareNumbers(a, b) == Ordering::Equal; }

}  // namespace

void resetTypes(AtomTypeTable& table) {
  table.typeValues.assign(1, 0.0F);
  table.counts.assign(1, 0);
  table.typeCount = 0;
}

int classifyType(AtomTypeTable& table, float typeValue) {
  // The values of slots 0 to typeCount are distinct, so at most one matches.
  for (int slot = 0; slot <= table.typeCount; ++slot) {
    if (isEqual(table.typeValues[static_cast<std::size_t>(slot)], typeValue)) {
      ++table.counts[static_cast<std::size_t>(slot)];
      return slot;
    }
  }
  if (table.typeCount == kMaxTypeSlot) raiseError(ErrorCode::Overflow);
  table.typeValues.push_back(typeValue);
  table.counts.push_back(1);
  return ++table.typeCount;
}

void widenExtents(Extents& e, float x, float y, float z, float radius) {
  if (isLess(x, e.xMin)) e.xMin = x;
  if (isLess(y, e.yMin)) e.yMin = y;
  if (isLess(z, e.zMin)) e.zMin = z;
  if (isLess(radius, e.rMin) || isEqual(e.rMin, 0.0F)) e.rMin = radius;
  if (isGreater(x, e.xMax)) e.xMax = x;
  if (isGreater(y, e.yMax)) e.yMax = y;
  if (isGreater(z, e.zMax)) e.zMax = z;
  if (isGreater(radius, e.rMax)) e.rMax = radius;
}

}  // namespace sg
