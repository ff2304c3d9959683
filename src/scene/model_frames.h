// A scene of one frame per model: sphergen-scene --all-models FILE imports every model of
// the structure file FILE into a data file of its own (sphergen-import --all-models),
// converts each, and writes one scene that includes them all, each model's textures and
// include file inside an #if on the frame's number, so that frame k of POV-Ray's
// animation shows model k. One camera frames the atoms of every model together, so the
// picture does not jump from frame to frame. A still render (frame 0) shows the first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

struct ImportedModels {
  std::vector<std::string> names;  // every model's base name, in the file's order
  int failure = 0;                 // non-zero: the status to end with, the reason on stderr
};

// Runs sphergen-import --all-models on FILE in the working directory.
ImportedModels importModels(const std::string& file);

// The base names that sphergen-import's standard output names, in order:
//   "Wrote FIVE1.dat: ...\nWrote FIVE2.dat: ...\n" -> {"FIVE1", "FIVE2"}
std::vector<std::string> importedNames(std::string_view output);

// The scene's lines made one frame per model: `modelOfPart` gives the model (from 0) of
// each included part, in the order of the scene's includes; `frames` is the models' count.
void makeModelFrames(std::vector<std::string>& lines, const std::vector<std::size_t>& modelOfPart,
                     int frames);

}  // namespace sg
