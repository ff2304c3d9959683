#include "convert/atom_types.h"

#include <bit>

#include "services/errors/run_error.h"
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
// Not inlined: classifyType's usual case then saves no registers.
[[gnu::noinline]] int findSlot(AtomTypeTable& table, float typeValue) {
  // The values of slots 0 to typeCount are distinct, so at most one matches. Zero of either
  // sign is slot 0, so every value that reaches the map has one bit pattern.
  const int scanned = table.typeCount < kScannedSlots ? table.typeCount : kScannedSlots;
  for (int slot = 0; slot <= scanned; ++slot) {
    if (isEqual(table.typeValues[static_cast<std::size_t>(slot)], typeValue)) {
      ++table.counts[static_cast<std::size_t>(slot)];
      return slot;
    }
  }
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(typeValue);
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

int classifyType(AtomTypeTable& table, float typeValue) {
  // A whole value within wholeSlots that has a slot is of that slot (the slots'
  // values are distinct, and -0 is 0); any other (and an unordered one, for its RunError)
  // is searched for. The range is tested first, so the conversion only sees small values.
  const int size = static_cast<int>(table.wholeSlots.size());
  int whole = -1;
  if (typeValue >= 0.0F && typeValue < static_cast<float>(size)) {
    whole = static_cast<int>(typeValue);
    if (static_cast<float>(whole) != typeValue) whole = -1;
  }
  if (whole >= 0) {
    const int slot = table.wholeSlots[static_cast<std::size_t>(whole)];
    if (slot >= 0) {
      ++table.counts[static_cast<std::size_t>(slot)];
      return slot;
    }
  }
  const int slot = findSlot(table, typeValue);
  if (whole >= 0) table.wholeSlots[static_cast<std::size_t>(whole)] = static_cast<std::int16_t>(slot);
  return slot;
}

void widenExtents(Extents& e, float x, float y, float z, float radius) {
  // The extents only ever take ordered values, so with four ordered values every
  // comparison is settled by the plain operators.
  if (x == x && y == y && z == z && radius == radius) {
    if (x < e.xMin) e.xMin = x;
    if (y < e.yMin) e.yMin = y;
    if (z < e.zMin) e.zMin = z;
    if (radius < e.rMin || e.rMin == 0.0F) e.rMin = radius;
    if (x > e.xMax) e.xMax = x;
    if (y > e.yMax) e.yMax = y;
    if (z > e.zMax) e.zMax = z;
    if (radius > e.rMax) e.rMax = radius;
    return;
  }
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
