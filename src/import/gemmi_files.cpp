/*
 * Helpers that the PDB and mmCIF readers call around gemmi: they turn its elements, error texts
 * and format guesses into the importer's own terms. A reader catches gemmi's exception and passes
 * its text through fromGemmi or firstLine. For atoms with an alternate location it builds keys
 * with conformerKey. Only isWaterName keeps state between calls.
 */
#include "import/gemmi_files.h"

#include <gemmi/mmread.hpp>
#include <gemmi/model.hpp>
#include <gemmi/version.hpp>

#include "import/gemmi_common.h"

namespace sg {

int atomicNumberOf(gemmi::Element element) {
  return element == gemmi::El::X ? 0 : element.atomic_number();
}

ImportError fromGemmi(const std::string& message, const std::string& source) {
  static constexpr std::string_view kProblem = "Problem in line ";
  long line = 0;
  std::size_t rest = 0;
  // Sets line and rest only when a digit stands at the given place, so a failed try leaves both at
  // 0 for the next form.
  const auto number = [&](std::size_t at) {
    std::size_t end = at;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    if (end == at) return false;
    line = std::stol(message.substr(at, end - at));
    rest = end;
    return true;
  };
  if (message.rfind(kProblem, 0) == 0 && number(kProblem.size())) {
    if (message.compare(rest, 2, ": ") == 0) rest += 2;
    return ImportError{line, message.substr(rest)};
  }
  if (!source.empty() && message.rfind(source + ":", 0) == 0 && number(source.size() + 1)) {
    while (rest < message.size() && (message[rest] == ' ' || message[rest] == ':')) ++rest;
    return ImportError{line, message.substr(rest)};
  }
  if (!source.empty() && message.rfind(source + ": ", 0) == 0) {
    return ImportError{0, message.substr(source.size() + 2)};
  }
  return ImportError{0, message};
}

std::string firstLine(std::string text) {
  const std::size_t end = text.find('\n');
  // The cut can leave the colon that introduced the record: "bad record:\nATOM" becomes "bad
  // record".
  if (end != std::string::npos) text.erase(end);
  while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string conformerKey(const std::string& model, const std::string& chain,
                         const std::string& residue, const std::string& number,
                         const std::string& atom) {
  std::string key;
  key.reserve(model.size() + chain.size() + residue.size() + number.size() + atom.size() + 4);
  for (const std::string* part : {&model, &chain, &residue, &number, &atom}) {
    key += *part;
    // Empty parts get their separator too, so a key without residue and atom names still keeps its
    // fields apart.
    key += '\x1f';
  }
  return key;
}

// Asked of gemmi itself (gemmi::Residue::is_water); files repeat a residue name row after
// row, so the last answer is kept.
bool isWaterName(const std::string& residueName) {
  static std::string lastName;
  static bool lastAnswer = false;
  // An empty name on the first call equals the initial lastName and yields false without asking
  // gemmi.
  if (residueName != lastName) {
    gemmi::Residue residue{gemmi::ResidueId{}};
    residue.name = residueName;
    lastName = residueName;
    lastAnswer = residue.is_water();
  }
  return lastAnswer;
}

GemmiFormat gemmiFormatOf(const std::string& name) {
  switch (gemmi::coor_format_from_ext(name)) {
    case gemmi::CoorFormat::Pdb:
      return GemmiFormat::Pdb;
    case gemmi::CoorFormat::Mmcif:
      return GemmiFormat::Mmcif;
    default:
      return GemmiFormat::Other;
  }
}

std::string gemmiVersion() { return GEMMI_VERSION; }

}  // namespace sg
