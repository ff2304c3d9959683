#include "convert/value_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sg {
namespace {

// Each atom line read with its notes and tallied, numbered from 1.
ValueTally tallied(const std::vector<std::string>& lines) {
  ValueTally tally = startValueTally();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    AtomRecord atom;
    AtomLineNotes notes;
    if (readAtomLine(lines[i], atom, notes) == AtomLine::None) continue;
    tallyAtomLine(tally, i + 1, lines[i], atom, notes);
  }
  return tally;
}

TEST(ValueWarnings, PlainLinesTellNothing) {
  const ValueTally tally = tallied({"atomlocation(504,194.4,-832.4,0.155,0,0,0,7,", "title",
                                    "atomlocation(-999999,9999999,0,99.9,x,y,z,6,"});
  EXPECT_EQ(valueWarnings(tally), "");
}

TEST(ValueWarnings, EachKindCountsItsLinesAndNamesTheFirst) {
  const ValueTally tally = tallied({
      "atomlocation(1,2,3,0.1,0,0,0,6,",
      "atomlocation(69x1.6,2,3,0.1,0,0,0,6,",  // x read as 69
      "atomlocation(1,2,abc,0.1,0,0,0,6,",     // z without a digit
      "atomlocation(1,2,3,0.1,0,0,0,6)",       // no comma after the type: an empty field
      "atomlocation(9e39,2,3,0.1,0,0,0,6,",    // x too wide for its field
      "atomlocation(1,2,3,0.1,u,v,w,6#x,",     // the unused values tell nothing
      "atomlocation(1.5.3,-,3,100,0,0,0,6,",   // in part, no digit and too wide at once
  });
  EXPECT_EQ(tally.lines, (std::array<std::uint64_t, 3>{3, 3, 2}));
  EXPECT_EQ(valueWarnings(tally),
            "warning: 3 lines held values that were not plain numbers; the first, line 2, "
            "value 1 (x) \"69x1.6\", was read as 69\n"
            "warning: 3 lines held values without a digit; the first, line 3, value 3 (z) "
            "\"abc\", was read as 0\n"
            "warning: 2 lines held values too wide for their fields of the include file; the "
            "first, line 5, value 1 (x) \"9e39\", was written as \"% 9000.000E+34\", which "
            "POV-Ray cannot read");
}

TEST(ValueWarnings, OneLineAndAnEmptyFieldAreSaidSo) {
  EXPECT_EQ(valueWarnings(tallied({"atomlocation(1,2,3,4,5,6,7,8)"})),
            "warning: 1 line held a value without a digit; the first, line 1, value 8 (the "
            "type) (an empty field), was read as 0");
  EXPECT_EQ(valueWarnings(tallied({"atomlocation(1,2,3,0.1,5x,-,.,6,"})),
            "");  // values 5 to 7 are never used
  // A long field is shown in part.
  const std::string tiny = "0." + std::string(47, '0') + "1x";
  EXPECT_EQ(valueWarnings(tallied({"atomlocation(1,2,3," + tiny + ",0,0,0,1,"})),
            "warning: 1 line held a value that was not a plain number; the first, line 1, "
            "value 4 (the radius) \"" +
                tiny.substr(0, 40) + "...\", was read as 1e-48");
}

}  // namespace
}  // namespace sg
