// The looks that sphergen-scene takes before it writes the scene: at the include file that
// POV-Ray will read, at the model, and at a file already at the scene's place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/program/run_facts.h"
#include "scene/host.h"
#include "scene/scene_file.h"

namespace sg {

// The warnings about the data file and the include file that POV-Ray will read.
void checkIncludeFile(const std::string& dataPath, const std::optional<FileStatus>& data,
                      const std::string& includePath, const std::optional<FileStatus>& include,
                      const std::string& baseName, const SceneModel& model, const RunFacts& facts);

// Why the scene would show nothing, or empty when it shows something.
std::string nothingToShow(const std::string& dataPath, const SceneModel& model);

// Why the file at the scene's place must be kept, or empty where the scene may replace it:
// nothing is there, a FIFO or a device that the scene is written to, or the scene exactly
// as this program wrote it, by its stamp, or as this version writes it without one (a
// scene of an earlier version that nobody changed). Whatever else is there may hold a
// hand edit.
std::string whyKept(const std::string& scenePath, const std::vector<std::string>& lines);

}  // namespace sg
