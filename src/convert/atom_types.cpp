#include "convert/atom_types.h"

#include "services/errors/run_error.h"
#include "services/numbers/bit_patterns.h"
#include "services/numbers/numeric.h"

namespace sg {

namespace {

// compareNumbers' answers, settled here for every ordered pair; an unordered pair (a NaN)
// goes to compareNumbers, which raises its RunError.
bool isLess(float a, float b) {
  if (a < b) return true;
  if (a >= b) return false;
  return compareNumbers(a, b) == Ordering::Less;
}
bool isGreater(float a, float b) {
  if (a > b) return true;
  if (a <= b) return false;
  return compareNumbers(a, b) == Ordering::Greater;
}
bool isEqual(float a, float b) {
  if (a == b) return true;
  if (a < b || a > b) return false;
  return compareNumbers(a, b) == Ordering::Equal;
}

// The slot of a type value, searched for; counts the atom, and appends a new value.
int findSlot(AtomTypeTable& table, float typeValue) {
  // The values of slots 0 to typeCount are distinct, so at most one matches. Zero of either
  // sign is slot 0, so every value that reaches the map has one bit pattern.
  const int scanned = table.typeCount < kScannedSlots ? table.typeCount : kScannedSlots;
  for (int slot = 0; slot <= scanned; ++slot) {
    if (isEqual(table.typeValues[static_cast<std::size_t>(slot)], typeValue)) {
      ++table.counts[static_cast<std::size_t>(slot)];
      return slot;
    }
  }
  const std::uint32_t bits = Single(typeValue).bits;
  if (table.typeCount > kScannedSlots) {
    const auto found = table.laterSlots.find(bits);
    if (found != table.laterSlots.end()) {
      ++table.counts[static_cast<std::size_t>(found->second)];
      return found->second;
    }
  }
  if (table.typeCount == kMaxTypeSlot) raiseError(ErrorCode::Overflow);
  table.typeValues.push_back(typeValue);
  table.counts.push_back(1);
  ++table.typeCount;
  if (table.typeCount > kScannedSlots) table.laterSlots.emplace(bits, table.typeCount);
  return table.typeCount;
}

}  // namespace

void resetTypes(AtomTypeTable& table) {
  table.typeValues.assign(1, 0.0F);
  table.counts.assign(1, 0);
  table.typeCount = 0;
  table.wholeSlots = noWholeSlots();
  table.laterSlots.clear();
}

int classifySearched(AtomTypeTable& table, float typeValue) {
  const int slot = findSlot(table, typeValue);
  const int whole = wholeValue(typeValue);
  if (whole >= 0)
    table.wholeSlots[static_cast<std::size_t>(whole)] = static_cast<std::int16_t>(slot);
  return slot;
}

void widenExtentsUnordered(Extents& e, float x, float y, float z, float radius) {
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
