// The atom record reader: recognises atom lines and cuts them into values.
//
// An atom line holds the keyword "atomlocation(" anywhere. Its values are cut from the
// line's 14th character on: one cut at "(" (discarded), then eight cuts at ",". Values 1 to
// 3 are scaled by the single nearest 0.01, value 4 by 10, value 8 is the type value.
//
//   "atomlocation(150,-225,0,0.17,0,0,0,6,"  ->  x 1.5, y -2.25, z 0, radius 1.7, type 6
//   "atomlocation(1,2,3,4,5,6,7,8)"          ->  type 0 (no comma after the eighth value)
//   "atomlocation(1,2,,4,5,6,7,8,"           ->  z, radius and type 0 (an empty field stops
//                                                 every later cut)
#pragma once

#include <cstdint>
#include <string_view>

namespace sg {

struct AtomRecord {
  float x = 0;
  float y = 0;
  float z = 0;
  float radius = 0;
  float typeValue = 0;
};

inline constexpr std::string_view kAtomKeyword = "atomlocation(";
// The single nearest 0.01, exactly 0.00999999977648258209228515625: the coordinates are
// multiplied by this value, not by 0.01.
inline constexpr float kCoordinateScale = 0.01F;
inline constexpr float kRadiusScale = 10.0F;

// Cuts the field before the first `delimiter` of `working` and drops that delimiter from
// `working`. When the delimiter is missing or is the first character, the field is empty
// and `working` stays as it is.
std::string_view takeField(std::string_view& working, char delimiter);

// Reads an atom line into `record`; false (and `record` untouched) for any other line.
bool readAtomLine(std::string_view line, AtomRecord& record);

// A value of an atom line that was not read as written: which value (1 to 8; 0 for none),
// its field's text (a view of the line) and what it was read as, before its scaling.
struct ValueNote {
  int value = 0;
  std::string_view text;
  double read = 0;
};

// What reading one atom line noted of the values that the include file uses (x, y, z, the
// radius and the type: values 1 to 4 and 8): the first whose reading stopped before its
// field's end ("69x1.6" is 69), and the first without any digit ("abc", "-" or an empty
// field, read as 0). Both are none for a line of plain numbers.
struct AtomLineNotes {
  ValueNote stoppedEarly;
  ValueNote noDigit;
};

// readAtomLine, noting the values read otherwise than as written: None for a line that is no
// atom line, Plain for one whose used values were all read as written, Noted when `notes`
// holds at least one of this line's (only then is `notes` the line's). The fields of plain numbers that lines hold
// as written are read as fast as without notes; only the others are looked at.
enum class AtomLine : std::uint8_t { None, Plain, Noted };
AtomLine readAtomLine(std::string_view line, AtomRecord& record, AtomLineNotes& notes);

// The text of value k (1 to 8) of an atom line as its cuts give it: the field that value k
// is read from (empty where a cut finds no delimiter).
std::string_view atomValueText(std::string_view line, int k);

}  // namespace sg
