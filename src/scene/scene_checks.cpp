/*
 * Compares the data file, the include file, the model and whatever lies at the scene's place, and
 * turns what it finds into messages. The look at the include file only warns, so several warnings
 * can come from one call. The other two return a reason as text, and an empty string means that
 * nothing stands in the way.
 */
#include "scene/scene_checks.h"

#include <iostream>

#include "convert/name_advice.h"
#include "scene/scene_stamp.h"
#include "scene/stage_shared.h"
#include "services/errors/report.h"
#include "services/errors/run_error.h"
#include "services/text/text.h"

namespace sg {

namespace {

// A scene of this program is a few kilobytes (its longest lines list at most 118 slots per
// texture): a larger file at its place is someone else's, and is not read.
constexpr std::size_t kLargestScene = 1 << 20;

}  // namespace

void checkIncludeFile(const std::string& dataPath, const std::optional<sg::FileStatus>& data,
                      const std::string& includePath, const std::optional<sg::FileStatus>& include,
                      const std::string& baseName, const sg::SceneModel& model,
                      const sg::RunFacts& facts) {
  const std::string again = "run 'sphergen " + sg::shellWord(baseName) + "' before rendering";
  if (!include) {
    warn(shown(includePath) + " does not exist: " + again);
  } else {
    // Only a strictly older include file is reported; equal times, or a data file without a
    // status, pass in silence.
    if (data && include->modifiedNanoseconds < data->modifiedNanoseconds) {
      warn(shown(includePath) + " is older than " + shown(dataPath) + ": " + again);
    }
    // A newer include file can still hold other atoms, so they are counted too.
    try {
      const long long atoms = sg::includeFileAtoms(includePath);
      if (atoms != model.atoms) {
        warn(shown(includePath) + " holds " + atomCount(atoms) + ", " + shown(dataPath) + " " +
             atomCount(model.atoms) + ": " + again);
      }
    } catch (const sg::RunError& error) {
      // includeFileAtoms() closes its channel only after the last line, so a failure on the way
      // leaves the closing to this handler. The failure itself becomes a warning.
      closeQuietly();
      warn(sg::failureReason(error));
    }
  }
  if (const std::string lineEnds = sg::lineEndWarning(facts); !lineEnds.empty()) {
    std::cerr << "sphergen-scene: " << lineEnds << "\n";
  }
  if (model.wideAtoms > 0) {
    const bool one = model.wideAtoms == 1;
    warn(std::to_string(model.wideAtoms) + (one ? " atom of " : " atoms of ") + shown(dataPath) +
         (one ? " has" : " have") +
         " values too wide for the include file's fields, which it writes as '%' fields; "
         "POV-Ray cannot read those lines");
  }
}

std::string nothingToShow(const std::string& dataPath, const sg::SceneModel& model) {
  if (model.atoms == 0) {
    return shown(dataPath) +
           " holds no atom lines (lines with \"atomlocation(\"): the picture would show "
           "nothing, so no scene was written";
  }
  // One atom with a radius other than 0 is enough to let the scene through.
  if (model.atomsWithRadius == 0) {
    return std::string(model.atoms == 1 ? "the atom of " : "every atom of ") + shown(dataPath) +
           " has radius 0 (value 4 of its atom line): the picture would show nothing, so no "
           "scene was written";
  }
  return {};
}

std::string whyKept(const std::string& scenePath, const std::vector<std::string>& lines) {
  const sg::FileBytes existing = sg::readPlainFile(scenePath, kLargestScene);
  switch (existing.found) {
    case sg::FoundFile::None:
    case sg::FoundFile::Other:
      return {};
    case sg::FoundFile::Plain:
      if (sg::holdsItsStamp(existing.bytes) || existing.bytes == sg::fileBytes(lines)) return {};
      break;
    // A file over the limit is kept for its size alone: no stamp is looked for and nothing is
    // compared.
    case sg::FoundFile::Large:
      break;
    case sg::FoundFile::Unreadable:
      return "cannot be read to tell whether it was edited";
  }
  return "is not the scene as sphergen-scene wrote it (it was edited since, or is another file)";
}

}  // namespace sg
