/*
 * Gives each model of a structure file a numbered data file of its own. A first pass, modelsIn,
 * reads the file to list the models and count their distinct elements; importEveryModel checks
 * those counts for all models, and only then imports the models one by one under names from
 * modelName.
 */
#include "import/all_models.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "import/babel_files.h"
#include "import/gemmi_files.h"
#include "import/input_file.h"
#include "import/parts.h"
#include "import/selection.h"

namespace sg {

namespace {

// The characters a name's last component may have.
constexpr std::size_t kLongestName = 8;

// Atomic numbers 1 to 118, and 0 for sites of no element.
constexpr std::size_t kElementSlots = 119;

std::string plural(long long n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

}  // namespace

// For "out/ABCDEFGH", model 0 of 20: the last component starts at 4, the number "1" is padded to
// "01", 8 - 2 = 6 characters are kept, and the result is "out/ABCDEF01". Every number of a run has
// the same width, so the cut is the same for all models and their names differ.
std::string modelName(std::string_view baseName, std::size_t model, std::size_t models) {
  const std::size_t slash = baseName.find_last_of("/\\:");
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  std::string number = std::to_string(model + 1);
  const std::size_t digits = std::to_string(models).size();
  if (number.size() < digits) number.insert(0, digits - number.size(), '0');
  const std::string_view last = baseName.substr(start);
  const std::size_t kept = std::min(last.size(), kLongestName - number.size());
  return std::string(baseName.substr(0, start)) + std::string(last.substr(0, kept)) + number;
}

// The selection rules in `options` are not applied here, so an element counts even if its atoms
// would later be left out.
ModelsMet modelsIn(const ImportOptions& options) {
  const ReaderChoice choice = chooseReader(options.file, options.format);
  const std::string bytes = readStructureFile(options.file, options.maxSize);
  ModelsMet met;
  std::vector<std::array<bool, kElementSlots>> seen;
  const AtomVisit visit = [&](const SourceAtom& atom) {
    // Models are matched by name, so atoms of one model that are not adjacent in the file still
    // share an entry. For a new name the index equals the old size, which is where the three push
    // calls put its entry; the vectors must grow together.
    const auto at = std::find(met.models.begin(), met.models.end(), atom.model);
    const std::size_t model = static_cast<std::size_t>(at - met.models.begin());
    if (at == met.models.end()) {
      met.models.push_back(atom.model);
      met.elements.push_back(0);
      seen.emplace_back();
    }
    const std::size_t number = static_cast<std::size_t>(atom.atomicNumber);
    // Atoms of no element (0) and numbers outside the table are not counted; a negative number
    // turns into a huge unsigned one and fails the bound.
    if (number > 0 && number < kElementSlots && !seen[model][number]) {
      seen[model][number] = true;
      ++met.elements[model];
    }
  };
  switch (choice.reader) {
    case Reader::Pdb:
      readPdb(bytes, visit);
      break;
    case Reader::Mmcif:
      readMmcif(bytes, visit);
      break;
    case Reader::Babel:
      readWithBabel(bytes, choice.format, visit);
      break;
  }
  return met;
}

void importEveryModel(const ImportOptions& options, const std::string& baseName,
                      const DatLocator& locate) {
  const ModelsMet met = modelsIn(options);
  if (met.models.empty()) throw ImportError{0, "the file holds no atoms"};
  // A loop of its own, so that a model with too many elements stops the run before the first file
  // is written.
  for (std::size_t i = 0; i < met.models.size(); ++i) {
    if (met.elements[i] > kTypesPerPart) {
      throw ImportError{0, "model " + met.models[i] + " has " + std::to_string(met.elements[i]) +
                               " elements, more than the nine that --all-models takes in a "
                               "model's data file; import it alone with --model " +
                               met.models[i]};
    }
  }
  long long kept = 0;
  for (std::size_t i = 0; i < met.models.size(); ++i) {
    // A fresh copy for each model: only the model rule is replaced, and the caller's other options
    // hold for every model.
    ImportOptions one = options;
    one.rules.model = met.models[i];
    const ImportSummary summary =
        importStructure(one, modelName(baseName, i, met.models.size()), locate);
    kept += summary.selection.kept;
    // Flushed per model, so the line is out before the next import starts, even if that one
    // throws.
    std::cout << "Wrote " << summary.datFile << ": " << plural(summary.selection.kept, "atom")
              << " of " << options.file << ", model " << met.models[i] << " ("
              << elementsText(summary) << ")\n"
              << std::flush;
  }
  std::cerr << "sphergen-import: " << options.file << ": "
            << plural(static_cast<long long>(met.models.size()), "model") << ", "
            << plural(kept, "atom") << " kept, each model in a data file of its own\n";
}

}  // namespace sg
