/*
 * Keeps, for each kind of trouble, a count of lines and the details of the first line that showed
 * it, and at the end turns them into the warning text. startValueTally sets the field ranges,
 * which the header's inline check compares before it calls tallyTroubles. That function passes
 * each kind found to count, and valueWarnings reads the finished tally. Lines must come in file
 * order, since the first one counted is the one named.
 */
#include "convert/value_warnings.h"

#include <charconv>
#include <string>
#include <utility>

#include "convert/include_writer.h"
#include "services/numbers/digits.h"

namespace sg {

namespace {

// What a value of an atom line stands for.
std::string valueName(int value) {
  // The numbers are positions counted from 1, as tallyTroubles passes them with k + 1: the radius,
  // at index 3, is value 4.
  switch (value) {
    case 1:
      return "x";
    case 2:
      return "y";
    case 3:
      return "z";
    case 4:
      return "the radius";
    case 8:
      return "the type";
    default:
      return "unused";
  }
}

// A number as read, in its shortest form: 69, 1.5, 1e+300.
std::string shortest(double value) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // 32 hold any value.
  char buffer[32];
  const auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return status == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// A field's text is shown up to this many characters.
constexpr std::size_t kShownText = 40;

// Takes `text` as a view and copies from it only for the first line of a kind; later lines of that
// kind just raise the count.
void count(ValueTally& tally, ValueTrouble kind, std::uint64_t lineNumber, int value,
           std::string_view text, std::string used) {
  const auto k = static_cast<std::size_t>(kind);
  // The increment happens whichever way the test goes; the old count of 0 marks the first line.
  if (tally.lines[k]++ != 0) return;
  // Control characters as escapes: the warning stays one line (a file with Unix line ends
  // holds line feeds in its values).
  std::string shown;
  for (const char c : text.substr(0, kShownText)) {
    // Unsigned, so that bytes from 128 up are not negative and taken for control characters; they
    // pass through as they are.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 32 || byte == 127) {
      static constexpr char kHex[] = "0123456789abcdef";
      // Byte 27 becomes \x1b: 27 >> 4 is 1, and 27 & 15 is 11, the digit b.
      shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      shown.push_back(c);
    }
  }
  // Measured on the field's own text, since escapes can make `shown` longer than 40 without
  // anything being cut.
  if (text.size() > kShownText) shown += "...";
  tally.first[k] = FirstTrouble{lineNumber, value, std::move(shown), std::move(used)};
}

// The object line's text of a value that does not fit its field.
std::string fieldText(float value, const FieldSpec& field) {
  char text[kMaxFieldText];
  return std::string(text, layNumber(toDigits(value), field, text));
}

}  // namespace

ValueTally startValueTally() {
  ValueTally tally;
  tally.coordinates = fittingRange(objectFields().coordinate);
  tally.radii = fittingRange(objectFields().radius);
  const FieldRange& c = tally.coordinates;
  // The order x, y, z, radius must match the vector that tooWideForItsField builds.
  tally.lowest = {c.lowest, c.lowest, c.lowest, tally.radii.lowest};
  tally.highest = {c.highest, c.highest, c.highest, tally.radii.highest};
  return tally;
}

void tallyTroubles(ValueTally& tally, std::uint64_t lineNumber, std::string_view line,
                   const AtomRecord& atom, const AtomLineNotes& notes) {
  // A note whose value is 0 is no note. The kinds are tested separately, so one line can count
  // under several of them.
  if (const ValueNote& note = notes.stoppedEarly; note.value != 0) {
    count(tally, ValueTrouble::ReadInPart, lineNumber, note.value, note.text, shortest(note.read));
  }
  if (const ValueNote& note = notes.noDigit; note.value != 0) {
    count(tally, ValueTrouble::NoDigit, lineNumber, note.value, note.text, "0");
  }
  const float values[] = {atom.x, atom.y, atom.z, atom.radius};
  for (int k = 0; k < 4; ++k) {
    const FieldRange& range = k < 3 ? tally.coordinates : tally.radii;
    if (range.holds(values[k])) continue;
    const FieldSpec& field = k < 3 ? objectFields().coordinate : objectFields().radius;
    count(tally, ValueTrouble::TooWide, lineNumber, k + 1, atomValueText(line, k + 1),
          fieldText(values[k], field));
    // With x and the radius both too wide, only x (value 1) is reported.
    break;  // the line is counted once
  }
}

std::string valueWarnings(const ValueTally& tally) {
  struct Words {
    const char* one;   // for one line
    const char* many;  // for more
    const char* used;  // before what took the value's place
    const char* after;
  };
  // Indexed by ValueTrouble, so the rows must stay in the enumerators' order. `many` starts with a
  // blank because the count is put before it.
  static constexpr Words kWords[kValueTroubles] = {
      {"1 line held a value that was not a plain number",
       " lines held values that were not plain numbers", "was read as ", ""},
      {"1 line held a value without a digit", " lines held values without a digit", "was read as ",
       ""},
      {"1 line held a value too wide for its field of the include file",
       " lines held values too wide for their fields of the include file", "was written as \"",
       "\", which POV-Ray cannot read"},
  };
  std::string text;
  for (std::size_t k = 0; k < kValueTroubles; ++k) {
    if (tally.lines[k] == 0) continue;
    const FirstTrouble& first = tally.first[k];
    const Words& words = kWords[k];
    if (!text.empty()) text += "\n";
    text += "warning: ";
    text +=
        tally.lines[k] == 1 ? std::string(words.one) : std::to_string(tally.lines[k]) + words.many;
    text += "; the first, line " + std::to_string(first.line) + ", value " +
            std::to_string(first.value) + " (" + valueName(first.value) + ") ";
    text += first.text.empty() ? std::string("(an empty field)") : "\"" + first.text + "\"";
    text += ", " + std::string(words.used) + first.used + words.after;
  }
  return text;
}

}  // namespace sg
