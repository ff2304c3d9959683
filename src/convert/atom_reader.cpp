#include "convert/atom_reader.h"

#include <cstdint>
#include <cstring>

#include "convert/call_sites.h"
#include "services/numbers/field_reader.h"
#include "services/numbers/plain_fields.h"
#include "services/text/text.h"

namespace sg {

namespace {

// The values are cut from this character on (one past the keyword's length), wherever the
// keyword was found: lines that begin with the keyword are what the modelling program
// writes, and the few that do not are read the way existing include files were made.
constexpr int kFirstValueCharacter = static_cast<int>(kAtomKeyword.size()) + 1;
constexpr int kValuesPerLine = 8;

// The field before position `at` of `working`, dropping the delimiter there; empty, with
// `working` as it is, when `at` is 0 or past the end (no delimiter).
std::string_view cutAt(std::string_view& working, std::size_t at) {
  if (at >= working.size() || at == 0) return {};
  const std::string_view field = working.substr(0, at);
  working.remove_prefix(at + 1);
  return field;
}

// The same cut as takeField, by a loop: the value fields are a few characters long,
// shorter than a library search pays for.
std::string_view takeValueField(std::string_view& working, char delimiter) {
  std::size_t at = 0;
  while (at < working.size() && working[at] != delimiter) ++at;
  return cutAt(working, at);
}

// The values from value k on, once a field that is not plain or that the shortcut leaves
// alone is met, each cut and read on its own. Not inlined: lines as they are written never
// come here, and readAtomLine then saves fewer registers.
[[gnu::noinline]] bool readOtherFields(std::string_view working, std::size_t k,
                                       const FieldFactor* factors, float* values,
                                       AtomLineNotes& notes) {
  notes = AtomLineNotes{};
  bool noted = false;
  for (; k < kValuesPerLine; ++k) {
    // Each value at its own place, which a failure to read it names.
    noted |= atSite(sites::kReadValue[k], [&] {
      const std::string_view field = takeValueField(working, ',');
      // Values 5 to 7 are never used: what they were read as tells nothing.
      if (k >= 4 && k < 7) {
        values[k] = readSingle(field, factors[k]);
        return false;
      }
      FieldNote note;
      values[k] = readSingleNoting(field, factors[k], note);
      if (note.reading == FieldReading::Whole) return false;
      ValueNote& kept = note.reading == FieldReading::NoDigit ? notes.noDigit : notes.stoppedEarly;
      if (kept.value == 0) kept = ValueNote{static_cast<int>(k) + 1, field, note.value};
      return true;
    });
  }
  return noted;
}

}  // namespace

std::string_view takeField(std::string_view& working, char delimiter) {
  // findText of the one-character delimiter, as a plain character search.
  return cutAt(working, working.find(delimiter));
}

namespace {

// Whether `line` begins with the keyword: two loads of eight bytes, the second overlapping
// the first, each compared whole (a library comparison of 13 bytes is a call).
bool startsWithKeyword(std::string_view line) {
  static_assert(kAtomKeyword.size() > 8 && kAtomKeyword.size() <= 16);
  constexpr std::size_t kSecond = kAtomKeyword.size() - 8;
  if (line.size() < kAtomKeyword.size()) return false;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  std::uint64_t keywordFirst = 0;
  std::uint64_t keywordSecond = 0;
  std::memcpy(&first, line.data(), 8);
  std::memcpy(&second, line.data() + kSecond, 8);
  std::memcpy(&keywordFirst, kAtomKeyword.data(), 8);
  std::memcpy(&keywordSecond, kAtomKeyword.data() + kSecond, 8);
  return ((first ^ keywordFirst) | (second ^ keywordSecond)) == 0;
}

}  // namespace

AtomLine readAtomLine(std::string_view line, AtomRecord& record, AtomLineNotes& notes) {
  // A line that begins with the keyword, as the modelling program writes them, holds it;
  // any other is searched.
  if (!startsWithKeyword(line) && findText(line, kAtomKeyword) == 0) {
    return AtomLine::None;
  }

  std::string_view working;
  if (line.size() >= static_cast<std::size_t>(kFirstValueCharacter)) {
    working = line.substr(kFirstValueCharacter - 1);
  }

  // The values in turn, each cut at its "," and read into a single: the plain fields as
  // their cuts find their ends, from the first on; from the first other field on, each is
  // cut and read on its own at its own place, since that reading may fail. (A plain
  // field's reading cannot fail.)
  static constexpr FieldFactor kCoordinate = fieldFactor(kCoordinateScale);
  static constexpr FieldFactor kRadius = fieldFactor(kRadiusScale);
  static constexpr FieldFactor kOne = fieldFactor(1.0F);
  static constexpr std::array<FieldFactor, kValuesPerLine> kFactors = {
      kCoordinate, kCoordinate, kCoordinate, kRadius, kOne, kOne, kOne, kOne};
  float values[kValuesPerLine];
  std::size_t length = 0;
  std::size_t k = readPlainFieldsInline(working, ',', kFactors, values, length);
  // The values begin after a further "(" when one follows: the cut there comes first, and
  // the fields are read again after it. The plain fields just read hold none, so only the
  // text after them is searched; in lines as they are written there is none at all.
  if (working.find('(', length) != std::string_view::npos) {
    takeField(working, '(');
    k = readPlainFields(working, ',', kFactors, values, length);
  }
  bool noted = false;
  if (k < kValuesPerLine) {
    noted = readOtherFields(working.substr(length), k, kFactors.data(), values, notes);
  }
  // Values 5 to 7 are unused, but a value beyond the single range still stops the run.
  record = AtomRecord{values[0], values[1], values[2], values[3], values[7]};
  return noted ? AtomLine::Noted : AtomLine::Plain;
}

std::string_view atomValueText(std::string_view line, int k) {
  std::string_view working;
  if (line.size() >= static_cast<std::size_t>(kFirstValueCharacter)) {
    working = line.substr(kFirstValueCharacter - 1);
  }
  takeField(working, '(');
  std::string_view field;
  for (int cut = 1; cut <= k; ++cut) field = takeField(working, ',');
  return field;
}

bool readAtomLine(std::string_view line, AtomRecord& record) {
  AtomLineNotes notes;
  return readAtomLine(line, record, notes) != AtomLine::None;
}

}  // namespace sg
