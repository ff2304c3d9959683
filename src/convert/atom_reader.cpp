#include "convert/atom_reader.h"

#include "convert/call_sites.h"
#include "services/numbers/number_reader.h"
#include "services/numbers/numeric.h"
#include "services/text/text.h"

namespace sg {

namespace {

// The values are cut from this character on (one past the keyword's length), wherever the
// keyword was found: lines that begin with the keyword are what the modelling program
// writes, and the few that do not are read the way existing include files were made.
constexpr int kFirstValueCharacter = static_cast<int>(kAtomKeyword.size()) + 1;
constexpr int kValuesPerLine = 8;

}  // namespace

std::string_view takeField(std::string_view& working, char delimiter) {
  const int pos = findText(working, std::string_view(&delimiter, 1));
  if (pos <= 1) return {};
  const std::string_view field = working.substr(0, static_cast<std::size_t>(pos - 1));
  working.remove_prefix(static_cast<std::size_t>(pos));
  return field;
}

bool readAtomLine(std::string_view line, AtomRecord& record) {
  if (findText(line, kAtomKeyword) == 0) return false;

  std::string_view working;
  if (line.size() >= static_cast<std::size_t>(kFirstValueCharacter)) {
    working = line.substr(kFirstValueCharacter - 1);
  }
  takeField(working, '(');

  AtomRecord read;
  for (int k = 0; k < kValuesPerLine; ++k) {
    const std::string_view field = takeField(working, ',');
    noteCallSite(sites::kReadValue[static_cast<std::size_t>(k)]);
    const double value = readNumber(field);
    switch (k) {
      case 0: read.x = scaleToSingle(value, kCoordinateScale); break;
      case 1: read.y = scaleToSingle(value, kCoordinateScale); break;
      case 2: read.z = scaleToSingle(value, kCoordinateScale); break;
      case 3: read.radius = scaleToSingle(value, kRadiusScale); break;
      case 7: read.typeValue = storeSingle(value); break;
      // Values 5 to 7 are unused, but a value beyond the single range still stops the run.
      default: static_cast<void>(storeSingle(value)); break;
    }
  }
  record = read;
  return true;
}

}  // namespace sg
