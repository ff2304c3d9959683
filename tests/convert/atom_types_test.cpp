#include "convert/atom_types.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "services/numbers/numeric.h"
#include "support/run_error.h"

namespace sg {
namespace {

std::vector<int> classifyAll(AtomTypeTable& table, const std::vector<float>& values) {
  std::vector<int> indexes;
  for (float v : values) indexes.push_back(classifyType(table, v));
  return indexes;
}

TEST(AtomTypeTable, SlotsInOrderOfFirstAppearance) {
  AtomTypeTable table;
  EXPECT_EQ(classifyAll(table, {6, 1, 6, 8}), (std::vector<int>{1, 2, 1, 3}));
  EXPECT_EQ(table.typeCount, 3);
  EXPECT_EQ(table.counts, (std::vector<std::uint64_t>{0, 2, 1, 1}));
}

TEST(AtomTypeTable, ZeroOfEitherSignIsSlotZero) {
  AtomTypeTable table;
  EXPECT_EQ(classifyAll(table, {0.0F, -0.0F, 7, 0.0F}), (std::vector<int>{0, 0, 1, 0}));
  EXPECT_EQ(table.typeCount, 1);
  EXPECT_EQ(table.counts[0], 3U);
}

TEST(AtomTypeTable, WholeValuesAndOthersAndUnorderedValues) {
  // Whole values below 128 are looked up by their number, the rest searched for: both
  // kinds mixed, returns to earlier slots, both zeros, the edges of the looked-up range.
  AtomTypeTable table;
  EXPECT_EQ(classifyAll(table, {6, 6, 8, 6.5F, 6, 0.0F, -0.0F, 127, 128, -1, 127.5F, 8, 6.5F, 128,
                                127, -1, 1}),
            (std::vector<int>{1, 1, 2, 3, 1, 0, 0, 4, 5, 6, 7, 2, 3, 5, 4, 6, 8}));
  EXPECT_EQ(table.counts, (std::vector<std::uint64_t>{2, 3, 2, 2, 2, 2, 2, 1, 1}));
  // An unordered value after a run is the comparison's RunError, as on any other atom;
  // so are unordered coordinates for the extents.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::optional<ErrorCode> expected = raisedBy([&] { compareNumbers(nan, 0.0F); });
  ASSERT_NE(expected, std::nullopt);
  EXPECT_EQ(raisedBy([&] { classifyType(table, nan); }), expected);
  Extents e;
  EXPECT_EQ(raisedBy([&] { widenExtents(e, 1, nan, 2, 1); }), expected);
  EXPECT_EQ(e.xMin, 0.0F);
  EXPECT_EQ(e.xMax, 0.0F);  // the x maximum comes after the y minimum's comparison
  for (int unordered = 0; unordered < 4; ++unordered) {  // whichever of the four it is
    float values[4] = {1, 2, 3, 4};
    values[unordered] = nan;
    Extents each;
    EXPECT_EQ(raisedBy([&] { widenExtents(each, values[0], values[1], values[2], values[3]); }),
              expected)
        << unordered;
  }
}

TEST(AtomTypeTable, WidensBeyondTenSlots) {
  AtomTypeTable table;
  std::vector<float> values;
  std::vector<int> expected;
  for (int v = 1; v <= 40; ++v) {
    values.push_back(static_cast<float>(v) + 0.5F);
    expected.push_back(v);
  }
  // Known values again, from the scanned slots and from those beyond them.
  for (float v : {11.5F, 16.5F, 17.5F, 40.5F, 1.5F}) values.push_back(v);
  expected.insert(expected.end(), {11, 16, 17, 40, 1});
  EXPECT_EQ(classifyAll(table, values), expected);
  EXPECT_EQ(table.typeCount, 40);
  EXPECT_EQ(table.counts[17], 2U);
  EXPECT_EQ(table.counts[18], 1U);
}

TEST(AtomTypeTable, TheSlotAfterTheLastSixteenBitOneIsOverflow) {
  AtomTypeTable table;
  for (int v = 1; v <= kMaxTypeSlot; ++v) classifyType(table, static_cast<float>(v));
  EXPECT_EQ(table.typeCount, kMaxTypeSlot);
  EXPECT_EQ(classifyType(table, 5.0F), 5);  // known values still classify
  EXPECT_EQ(raisedBy([&] { classifyType(table, -1.0F); }), ErrorCode::Overflow);
}

TEST(AtomTypeTable, ResetForgetsEverything) {
  AtomTypeTable table;
  classifyAll(table, {3, 4});
  resetTypes(table);
  EXPECT_EQ(table.typeCount, 0);
  EXPECT_EQ(classifyType(table, 4), 1);
}

struct Widening {
  std::vector<std::vector<float>> atoms;  // x, y, z, r
  Extents expected;
};

TEST(Extents, StartAtZeroAndWidenStrictly) {
  const std::vector<Widening> cases{
      {{}, {}},
      {{{1, 2, 3, 1.5F}, {4, 5, 6, 2.0F}, {2, 1, 9, 1.2F}}, {0, 0, 0, 1.2F, 4, 5, 9, 2.0F}},
      {{{-1, -2, -3, 1}, {-4, -1, -6, 1}}, {-4, -2, -6, 1, 0, 0, 0, 1}},
      // A radius of 0 is replaced by the next radius, even a larger one.
      {{{0, 0, 0, 1.5F}, {0, 0, 0, 0}, {0, 0, 0, 2.0F}}, {0, 0, 0, 2.0F, 0, 0, 0, 2.0F}},
  };
  for (const Widening& c : cases) {
    Extents e;
    for (const auto& a : c.atoms) widenExtents(e, a[0], a[1], a[2], a[3]);
    EXPECT_EQ(e.xMin, c.expected.xMin);
    EXPECT_EQ(e.yMin, c.expected.yMin);
    EXPECT_EQ(e.zMin, c.expected.zMin);
    EXPECT_EQ(e.rMin, c.expected.rMin);
    EXPECT_EQ(e.xMax, c.expected.xMax);
    EXPECT_EQ(e.yMax, c.expected.yMax);
    EXPECT_EQ(e.zMax, c.expected.zMax);
    EXPECT_EQ(e.rMax, c.expected.rMax);
  }
}

}  // namespace
}  // namespace sg
