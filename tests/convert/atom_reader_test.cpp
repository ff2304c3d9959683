#include "convert/atom_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_error.h"

namespace sg {
namespace {

struct ReaderCase {
  const char* name;
  std::string line;
  bool isAtom;
  AtomRecord expected;
};

// x, y, z, radius, type of "150,-225,0,0.17,0,0,0,6," once it is cut as intended.
constexpr AtomRecord kPlain{1.5F, -2.25F, 0.0F, 1.7F, 6.0F};

TEST(AtomReader, RecognisesAndCutsLines) {
  const std::vector<ReaderCase> cases{
      {"keyword at start", "atomlocation(150,-225,0,0.17,0,0,0,6,", true, kPlain},
      {"text after the eighth comma", "atomlocation(150,-225,0,0.17,0,0,0,6,9,9)", true, kPlain},
      {"blanks after commas", "atomlocation( 150, -225, 0, 0.17, 0, 0, 0, 6,", true, kPlain},
      {"further ( after keyword", "atomlocation(x(150,-225,0,0.17,0,0,0,6,", true, kPlain},
      {"further ( after four values", "atomlocation(1,2,3,4,(150,-225,0,0.17,0,0,0,6,", true,
       kPlain},
      {"further ( after eight values", "atomlocation(1,2,3,4,5,6,7,8,(150,-225,0,0.17,0,0,0,6,",
       true, kPlain},
      // One character before the keyword: the working text starts at the keyword's "(",
      // which the "(" cut cannot remove, so value 1 reads "(150" as 0.
      {"one character before",
       "Xatomlocation(150,-225,0,0.17,0,0,0,6,",
       true,
       {0.0F, -2.25F, 0.0F, 1.7F, 6.0F}},
      {"two characters before", "ABatomlocation(150,-225,0,0.17,0,0,0,6,", true, kPlain},
      {"thirteen characters before", "ABCDEFGHIJKLMatomlocation(150,-225,0,0.17,0,0,0,6,", true,
       kPlain},
      {"fourteen characters before", "ABCDEFGHIJKLMNatomlocation(150,-225,0,0.17,0,0,0,6,", true,
       kPlain},
      {"no comma after the eighth",
       "atomlocation(150,-225,0,0.17,0,0,0,6)",
       true,
       {1.5F, -2.25F, 0.0F, 1.7F, 0.0F}},
      {"empty third value",
       "atomlocation(150,-225,,0.17,0,0,0,6,",
       true,
       {1.5F, -2.25F, 0.0F, 0.0F, 0.0F}},
      {"keyword alone", "atomlocation(", true, {}},
      {"upper-case keyword", "ATOMLOCATION(150,-225,0,0.17,0,0,0,6,", false, {}},
      {"keyword without (", "atomlocation 150,-225,0,0.17,0,0,0,6,", false, {}},
      {"empty line", "", false, {}},
  };
  for (const ReaderCase& c : cases) {
    // The same with the values' notes taken.
    for (const bool noting : {false, true}) {
      AtomRecord record{9, 9, 9, 9, 9};
      AtomLineNotes notes;
      ASSERT_EQ(noting ? readAtomLine(c.line, record, notes) != AtomLine::None
                       : readAtomLine(c.line, record),
                c.isAtom)
          << c.name;
      const AtomRecord expected = c.isAtom ? c.expected : AtomRecord{9, 9, 9, 9, 9};
      EXPECT_EQ(record.x, expected.x) << c.name;
      EXPECT_EQ(record.y, expected.y) << c.name;
      EXPECT_EQ(record.z, expected.z) << c.name;
      EXPECT_EQ(record.radius, expected.radius) << c.name;
      EXPECT_EQ(record.typeValue, expected.typeValue) << c.name;
    }
  }
}

// The notes name the first value of each kind with its field's text, which is also what
// atomValueText cuts for it.
TEST(AtomReader, NotesTheFirstValueReadInPartAndTheFirstWithoutADigit) {
  const std::string line = "atomlocation(x(1,2y,-,4,5z,6,7,,";
  AtomRecord record;
  AtomLineNotes notes;
  ASSERT_EQ(readAtomLine(line, record, notes), AtomLine::Noted);
  EXPECT_EQ(notes.stoppedEarly.value, 2);
  EXPECT_EQ(notes.stoppedEarly.text, "2y");
  EXPECT_EQ(notes.stoppedEarly.read, 2);
  EXPECT_EQ(notes.noDigit.value, 3);  // value 8, empty, comes later
  EXPECT_EQ(notes.noDigit.text, "-");
  for (int k = 1; k <= 8; ++k) {
    static const char* const kTexts[] = {"1", "2y", "-", "4", "5z", "6", "7", ""};
    EXPECT_EQ(atomValueText(line, k), kTexts[k - 1]) << k;
  }
  // A field that the shortcut leaves alone is looked at, and found plain.
  for (const char* plain : {"atomlocation(150,-225,0,0.17,0,0,0,6,",
                            "atomlocation(1234567890123456,2,3,0.1,0,0,0,6,"}) {
    EXPECT_EQ(readAtomLine(plain, record, notes), AtomLine::Plain) << plain;
  }
}

TEST(AtomReader, ScalesByTheSingleNearestOneHundredth) {
  // 0.01F is 0.00999999977648258209228515625; 1 times that, stored, is that single itself,
  // and 100 times it rounds back to exactly 1.
  AtomRecord record;
  ASSERT_TRUE(readAtomLine("atomlocation(1,100,-225,0.155,0,0,0,7,", record));
  EXPECT_EQ(record.x, 0.01F);
  EXPECT_EQ(record.y, 1.0F);
  EXPECT_EQ(record.z, -2.25F);
  EXPECT_EQ(record.radius, 1.55F);
  EXPECT_EQ(record.typeValue, 7.0F);
}

TEST(AtomReader, ValuesBeyondTheSingleRangeStopTheRun) {
  for (const char* line : {"atomlocation(3.5E42,0,0,0,0,0,0,1,",  // x = 3.5e40 after scaling
                           "atomlocation(0,0,0,3.5E38,0,0,0,1,",  // radius = 3.5e39
                           "atomlocation(0,0,0,0,0,5E40,0,1,",    // an unused value
                           "atomlocation(0,0,0,0,0,0,0,1E39,",    // the type value
                           "atomlocation(1E400,0,0,0,0,0,0,1,"}) {
    AtomRecord record;
    EXPECT_EQ(raisedBy([&] { readAtomLine(line, record); }), ErrorCode::Overflow) << line;
  }
}

TEST(TakeField, CutsAtTheFirstDelimiterAfterTheFirstCharacter) {
  std::string_view working = "12,34,";
  EXPECT_EQ(takeField(working, ','), "12");
  EXPECT_EQ(working, "34,");
  working = ",34,";
  EXPECT_EQ(takeField(working, ','), "");
  EXPECT_EQ(working, ",34,");
  working = "1234";
  EXPECT_EQ(takeField(working, ','), "");
  EXPECT_EQ(working, "1234");
}

}  // namespace
}  // namespace sg
