// sphergen-import --all-models: every model of a structure file to a data file of its own
// (every model of a PDB or mmCIF file, every molecule of an SDF, every frame of a
// multi-frame XYZ), for a scene with one frame per model.
//
// Model k of n goes to NAME and k, zero-padded to n's digits, within the eight characters
// that sphergen takes (NAME cut to leave room for the number); a directory before NAME
// stays:
//
//   modelName("FIVE", 0, 5)      -> "FIVE1"
//   modelName("1NMR", 19, 20)    -> "1NMR20"
//   modelName("ABCDEFGH", 0, 20) -> "ABCDEF01"
//
// A model of more than nine elements would come in parts (parts.h), whose names the cut
// names of other models can take, so such a file is refused before anything is written:
// its models are imported one at a time with --model.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_options.h"
#include "import/importer.h"

namespace sg {

std::string modelName(std::string_view baseName, std::size_t model, std::size_t models);

// The models of the file in its order, read once, and the elements of each.
struct ModelsMet {
  std::vector<std::string> models;
  std::vector<std::size_t> elements;  // distinct elements of each model
};
ModelsMet modelsIn(const ImportOptions& options);

// Imports every model of the file into its own data file, each as `--model` would, and
// writes a line for each on standard output ("Wrote FIVE1.dat: 24 atoms of five.pdb,
// model 1 (C 8, ...)"). `locate` leads a base name to its data file. An ImportError or a
// WriteError ends it; a model's data file already written stays.
void importEveryModel(const ImportOptions& options, const std::string& baseName,
                      const DatLocator& locate);

}  // namespace sg
