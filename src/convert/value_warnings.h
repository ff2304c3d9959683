// The run's warnings about values that were not what they seemed: for x, y, z, the radius
// and the type of each atom line, a reading that stopped before the field's end, a field
// without any digit, and a value that the include file can only write in its overflow
// form ("%", which POV-Ray cannot read). The include file, the report and the exit status
// are what they are without them; standard error gets one warning per kind at the end:
//
//   warning: 3 lines held values that were not plain numbers; the first, line 9, value 1
//   (x) "69x1.6", was read as 69
//
// The tally is kept line by line in the order of the data file, so the counts and the
// first line of each kind are the same however the conversion is scheduled.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/atom_reader.h"
#include "services/format/field_layout.h"

namespace sg {

enum class ValueTrouble : std::uint8_t { ReadInPart, NoDigit, TooWide };
inline constexpr std::size_t kValueTroubles = 3;

// The first line of one kind: where, which value, its field's text, and what took its
// place (the number read, or the include file's text of the field).
struct FirstTrouble {
  std::uint64_t line = 0;
  int value = 0;
  std::string text;
  std::string used;
};

struct ValueTally {
  std::array<std::uint64_t, kValueTroubles> lines{};
  std::array<FirstTrouble, kValueTroubles> first;
  // The values that the object line's fields write without "%".
  FieldRange coordinates;
  FieldRange radii;
  // The same ranges for x, y, z and the radius side by side, compared at once per line.
  std::array<float, 4> lowest{};
  std::array<float, 4> highest{};
};

// A tally of no lines, with the object line's field ranges.
ValueTally startValueTally();

// Whether the include file writes one of the atom's values in its overflow form: the four
// values against their ranges at once (an unordered value is held by none).
inline bool tooWideForItsField(const ValueTally& tally, const AtomRecord& atom) {
  using Four = float __attribute__((vector_size(16)));
  using FourMasks = std::int32_t __attribute__((vector_size(16)));
  const Four values = {atom.x, atom.y, atom.z, atom.radius};
  Four lowest;
  Four highest;
  std::memcpy(&lowest, tally.lowest.data(), sizeof lowest);
  std::memcpy(&highest, tally.highest.data(), sizeof highest);
  const FourMasks held = (values >= lowest) & (values <= highest);
  std::uint64_t halves[2];
  std::memcpy(halves, &held, sizeof halves);
  return (halves[0] & halves[1]) != ~std::uint64_t{0};
}

// Whether an atom line has anything to tell: a noted value, or a field that takes "%".
inline bool anyTrouble(const ValueTally& tally, const AtomRecord& atom,
                       const AtomLineNotes& notes) {
  return notes.stoppedEarly.value != 0 || notes.noDigit.value != 0 ||
         tooWideForItsField(tally, atom);
}

// Counts atom line `lineNumber` (its text `line`, its record and its reading's notes) for
// each kind it shows; the caller calls it only where anyTrouble holds.
[[gnu::noinline]] void tallyTroubles(ValueTally& tally, std::uint64_t lineNumber,
                                     std::string_view line, const AtomRecord& atom,
                                     const AtomLineNotes& notes);

// The same, when anyTrouble holds.
inline void tallyAtomLine(ValueTally& tally, std::uint64_t lineNumber, std::string_view line,
                          const AtomRecord& atom, const AtomLineNotes& notes) {
  if (anyTrouble(tally, atom, notes)) [[unlikely]] {
    tallyTroubles(tally, lineNumber, line, atom, notes);
  }
}

// The warnings, one line each ("warning: ..."), separated by line feeds; empty when every
// value was what it seemed.
std::string valueWarnings(const ValueTally& tally);

}  // namespace sg
