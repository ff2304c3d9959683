// The atom type table and the model's extents.
//
// Each distinct type value gets a slot, 1, 2, 3 ... in the order of first appearance; type
// value 0 (also -0) is slot 0. The table has the ten slots that the include file's texture
// names were designed for and widens beyond them (slot 11, 12, ...) so that no atom of a
// file with more types is lost. Counts are exact 64-bit whole numbers.
//
// The extents start at 0, not at the first atom's values, so the x, y and z ranges always
// include 0; rMin is replaced by any radius while it is 0.
//
//   type values 6, 1, 6, 8  ->  indexes 1, 2, 1, 3; counts 2, 1, 1; typeCount 3
//   radii 1.5, 0, 2.0       ->  rMin 2.0 (the 0 replaces 1.5, then 2.0 replaces the 0)
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "services/numbers/bit_patterns.h"

namespace sg {

// The whole type values 0 to kWholeSlots - 1 (atomic numbers, as type values usually are)
// have their slots looked up, without a search.
constexpr std::size_t kWholeSlots = 128;

// Slot 0 for type value 0, no slot yet for any other.
constexpr std::array<std::int16_t, kWholeSlots> noWholeSlots() {
  std::array<std::int16_t, kWholeSlots> slots{};
  slots.fill(-1);
  slots[0] = 0;
  return slots;
}

struct AtomTypeTable {
  // Slot 0 always stands for type value 0; slots 1 to typeCount for the values seen.
  std::vector<float> typeValues{0.0F};
  std::vector<std::uint64_t> counts{0};
  int typeCount = 0;
  // The slot of each whole type value below kWholeSlots once it has one, -1 before.
  std::array<std::int16_t, kWholeSlots> wholeSlots = noWholeSlots();
  // Slot of each type value beyond the first kScannedSlots, by the value's bits: real files
  // have a handful of types, found by a short scan, but a file with thousands must not cost
  // a scan over all of them per atom.
  std::unordered_map<std::uint32_t, int> laterSlots;
};

// Slots 0 to kScannedSlots are found by comparing values one by one.
constexpr int kScannedSlots = 16;

struct Extents {
  float xMin = 0, yMin = 0, zMin = 0, rMin = 0;
  float xMax = 0, yMax = 0, zMax = 0, rMax = 0;
};

// The highest slot number: slot numbers are 16-bit whole numbers, so a 32,768th distinct
// non-zero type value is RunError 6.
constexpr int kMaxTypeSlot = 32767;

// Empties the table: no type values known, every count 0.
void resetTypes(AtomTypeTable& table);

// The whole number that `typeValue` is, when it is one below kWholeSlots; -1 for any
// other value, also an unordered one. The range is tested first, so the conversion only
// sees small values.
inline int wholeValue(float typeValue) {
  if (!(typeValue >= 0.0F && typeValue < static_cast<float>(kWholeSlots))) return -1;
  const int whole = static_cast<int>(typeValue);
  return static_cast<float>(whole) == typeValue ? whole : -1;
}

// The slot of a whole type value that has one (the slots' values are distinct, and -0 is
// 0), -1 for every other value.
inline int knownWholeSlot(const AtomTypeTable& table, float typeValue) {
  // The range test on the pattern: below kWholeSlots's, a value is one from +0 on (-0 and
  // unordered values have larger patterns, and go to the search as other values do).
  constexpr std::uint32_t kFirstBeyond = Single(static_cast<float>(kWholeSlots)).bits;
  if (Single(typeValue).bits >= kFirstBeyond) return -1;
  const int whole = static_cast<int>(typeValue);
  if (static_cast<float>(whole) != typeValue) return -1;
  return table.wholeSlots[static_cast<std::size_t>(whole)];
}

// classifyType for a value without a known whole slot: searches the table (raising an
// unordered value's RunError) and notes the slot of a whole value. Kept out of the
// converter's loop, which it would crowd (as widenExtentsUnordered and tallyTroubles).
[[gnu::noinline]] int classifySearched(AtomTypeTable& table, float typeValue);

// The atom's type index; counts the atom, and appends a new type value. Inline, for the
// converter's loop.
inline int classifyType(AtomTypeTable& table, float typeValue) {
  const int known = knownWholeSlot(table, typeValue);
  if (known < 0) return classifySearched(table, typeValue);
  ++table.counts[static_cast<std::size_t>(known)];
  return known;
}

// widenExtents for values among which one is unordered (its comparison's RunError).
[[gnu::noinline]] void widenExtentsUnordered(Extents& extents, float x, float y, float z,
                                             float radius);

// Inline, for the converter's loop. The extents only ever take ordered values, so with four
// ordered values every comparison is settled by the plain operators: a value takes a
// minimum's place when it is less (the radius's also when the minimum is 0), a maximum's
// when it is greater. The four of each kind side by side, compared at once.
inline void widenExtents(Extents& e, float x, float y, float z, float radius) {
  if (std::isunordered(x, y) || std::isunordered(z, radius)) {
    widenExtentsUnordered(e, x, y, z, radius);
    return;
  }
  using Four = float __attribute__((vector_size(16)));
  using FourMasks = std::int32_t __attribute__((vector_size(16)));
  static_assert(sizeof(Extents) == 2 * sizeof(Four) && offsetof(Extents, xMax) == sizeof(Four));
  const Four values = {x, y, z, radius};
  Four minimums;
  Four maximums;
  auto* const bytes = reinterpret_cast<unsigned char*>(&e);
  std::memcpy(&minimums, bytes, sizeof minimums);
  std::memcpy(&maximums, bytes + sizeof minimums, sizeof maximums);
  const FourMasks radiusOnly = {0, 0, 0, -1};
  const FourMasks less = (values < minimums) | ((minimums == Four{}) & radiusOnly);
  minimums = less ? values : minimums;
  maximums = values > maximums ? values : maximums;
  std::memcpy(bytes, &minimums, sizeof minimums);
  std::memcpy(bytes + sizeof minimums, &maximums, sizeof maximums);
}

}  // namespace sg
