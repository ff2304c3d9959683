#include "scene/model_frames.h"

#include <algorithm>
#include <iostream>

#include "scene/exit_status.h"
#include "scene/host.h"
#include "scene/turn.h"

namespace sg {

namespace {

// The line that ends each included part's block of the scene.
constexpr std::string_view kPartEnd = "#version Saved_Version;";

}  // namespace

std::vector<std::string> importedNames(std::string_view output) {
  constexpr std::string_view kWrote = "Wrote ";
  constexpr std::string_view kDat = ".dat: ";
  std::vector<std::string> names;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    const std::size_t dat = line.find(kDat);
    if (line.starts_with(kWrote) && dat != std::string_view::npos) {
      names.emplace_back(line.substr(kWrote.size(), dat - kWrote.size()));
    }
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return names;
}

ImportedModels importModels(const std::string& file) {
  std::string importer = programBeside("sphergen-import");
  if (importer.empty()) importer = findOnPath("sphergen-import");
  if (importer.empty()) {
    std::cerr << "sphergen-scene: sphergen-import is not beside sphergen-scene nor on PATH "
                 "(built with sphergen)\n";
    return {{}, kExitProgramMissing};
  }
  // Its lines go to standard output, its counts to standard error, as they are.
  const ProgramRun run = runProgram(importer, {"--all-models", "--", file}, ".", kNullDevice, true);
  std::cout << run.result << std::flush;
  ImportedModels models{importedNames(run.result), 0};
  if (!run.started || run.status != 0 || models.names.empty()) {
    std::cerr << "sphergen-scene: the models of " << file << " could not be imported";
    if (run.started) std::cerr << " (sphergen-import's exit status " << run.status << ")";
    std::cerr << "\n";
    models.failure = kExitImportFailed;
  }
  return models;
}

void makeModelFrames(std::vector<std::string>& lines, const std::vector<std::size_t>& modelOfPart,
                     int frames) {
  // Each part's block: from its first texture's comment (the first part) or the line after
  // the part before it, to its "#version Saved_Version;".
  std::vector<std::size_t> starts;
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (starts.empty() && lines[i].starts_with("// molo")) starts.push_back(i);
    if (lines[i] == kPartEnd) {
      ends.push_back(i);
      if (starts.size() == ends.size() && i + 1 < lines.size()) {
        starts.push_back(lines[i + 1].empty() ? i + 2 : i + 1);
      }
    }
  }
  if (starts.empty() || ends.size() != modelOfPart.size()) return;
  // From the last part to the first, so that the places before stay where they are.
  for (std::size_t part = modelOfPart.size(); part-- > 0;) {
    const std::size_t model = modelOfPart[part];
    const bool lastOfModel = part + 1 == modelOfPart.size() || modelOfPart[part + 1] != model;
    const bool firstOfModel = part == 0 || modelOfPart[part - 1] != model;
    if (lastOfModel)
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(ends[part] + 1), "#end");
    if (firstOfModel) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(starts[part]),
                   "#if (Sphergen_Frame = " + std::to_string(model + 1) + ")");
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("//   povray +I")) {
      lines[i] += " -J";
      for (const std::string& option : animationOptions(frames, false)) lines[i] += " " + option;
    } else if (lines[i].starts_with("// The model is in ")) {
      // The parts are models here (and a model's parts); the line after it goes too.
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                  lines.begin() + static_cast<std::ptrdiff_t>(std::min(i + 2, lines.size())));
      --i;
    } else if (lines[i].starts_with("#if (Sphergen_Frame = ")) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i),
                   {"// One model a frame: frame k of the animation shows model k, and a still",
                    "// picture (frame 0) the first. Each model's textures come before it.",
                    "#declare Sphergen_Frame = max(1, frame_number);"});
      break;
    }
  }
}

}  // namespace sg
