// sphergen-scene NAME: writes NAME.pov, a POV-Ray scene that renders NAME.inc, and with
// --render runs POV-Ray on it.
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/name_advice.h"
#include "convert/program/run_facts.h"
#include "scene/before_scene.h"
#include "scene/exit_status.h"
#include "scene/frames.h"
#include "scene/host.h"
#include "scene/model_frames.h"
#include "scene/movie_options.h"
#include "scene/options.h"
#include "scene/picture.h"
#include "scene/scene_checks.h"
#include "scene/scene_file.h"
#include "scene/scene_stamp.h"
#include "scene/shared_textures.h"
#include "scene/stage_shared.h"
#include "scene/turn.h"
#include "services/errors/report.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"
#include "services/text/text.h"

namespace {

namespace fs = std::filesystem;

using sg::atomCount;
using sg::checkIncludeFile;
using sg::closeQuietly;
using sg::holdOpen;
using sg::kExitHelpLost;
using sg::kExitNothingToShow;
using sg::kExitSceneKept;
using sg::kExitUsage;
using sg::nothingToShow;
using sg::picturePathOf;
using sg::shown;
using sg::shownBeside;
using sg::warn;
using sg::whyKept;

int usageError(const std::string& message) {
  std::cerr << "sphergen-scene: " << message << "\nTry 'sphergen-scene --help'.\n";
  return kExitUsage;
}

// Writes --help or --version; a text that did not reach standard output (a full disk, a
// closed pipe) is a failure.
int showText(std::string_view text) {
  std::cout << text << std::flush;
  if (std::cout) return 0;
  std::cerr << "sphergen-scene: cannot write to standard output\n";
  return kExitHelpLost;
}

sg::ViewAxes chosenView(const sg::SceneOptions& options, const sg::SceneModel& model) {
  switch (options.view) {
    case sg::ViewChoice::Front:
      return sg::kFrontView;
    case sg::ViewChoice::Direction:
      return sg::viewFrom(options.direction);
    case sg::ViewChoice::Orient:
      break;
  }
  return sg::orientView(model.moments);
}

}  // namespace

// The command that the user typed, without NAME (and without a "--" before it), for the
// line that says what to type instead of a refused NAME.
std::string commandWithoutName(int argc, char** argv, int nameIndex) {
  std::string command = "sphergen-scene";
  for (int i = 1; i < argc; ++i) {
    if (i == nameIndex + 1 || std::string_view(argv[i]) == "--") continue;
    command += " " + sg::shellWord(argv[i]);
  }
  return command;
}

// A file that the scene or the picture must not replace: its role, its name as shown, and
// what it is on disk (none when it does not exist).
struct KeptFile {
  std::string role;  // "the data file"
  std::string name;
  std::optional<sg::FileStatus> status;
};

// The first of `kept` that `path` is the same file as, by whatever name or link; null for
// none. A device (NUL leads every name to the null device) is written to, never replaced,
// so it cuts nothing.
const KeptFile* sameFileAs(const std::string& path, const std::vector<KeptFile>& kept) {
  const std::optional<sg::FileStatus> status = sg::fileStatus(path);
  if (!status || status->device) return nullptr;
  for (const KeptFile& file : kept) {
    if (file.status && status->identity == file.status->identity) return &file;
  }
  return nullptr;
}

int refuseSameFile(const std::string& what, const std::string& file, const KeptFile& kept) {
  const int code = static_cast<int>(sg::ErrorCode::FileAlreadyOpen);
  std::cerr << "sphergen-scene: " << file
            << (file == kept.name ? " is " + kept.role : " is the same file as " + kept.name)
            << "; the " << what << " would replace it, so nothing was written (error " << code
            << ")\n";
  return code;
}

int main(int argc, char** argv) {
  const std::vector<std::string> words = sg::programArguments(argc, argv);
  std::vector<const char*> args;
  for (const std::string& word : words) args.push_back(word.c_str());
  const sg::ParsedOptions parsed =
      sg::parseSceneOptions(static_cast<int>(args.size()), args.data());
  if (!parsed.error.empty()) return usageError(parsed.error);
  const sg::SceneOptions& options = parsed.options;
  if (options.help) return showText(sg::sceneUsage());
  if (options.version) return showText(sg::sceneVersion());
  // A structure file is imported first, into the base name the scene goes on with.
  const bool structure = sg::namesStructureFile(options.name);
  std::string given = options.name;
  // --output, or the scene named after the structure file where its data file's name is short.
  std::string output = options.output;
  if (!options.importOptions.empty() && !structure) {
    return usageError(
        "--style, --colour and --select are for a structure file, which is "
        "imported first; '" +
        options.name + "' is a data file's name (import it again with sphergen-import and them)");
  }
  if (!options.importOptions.empty() && options.allModels) {
    return usageError(
        "--all-models shows every model in element colours as spheres; --style, --colour and "
        "--select are not taken with it");
  }
  // --all-models: every model of the structure file to a data file of its own, a frame each.
  std::vector<std::string> models;
  if (options.allModels) {
    if (!structure) {
      return usageError(
          "--all-models takes a structure file (x.pdb, x.cif, x.sdf, x.xyz ...) "
          "as NAME, not '" +
          options.name + "'");
    }
    const sg::ImportedModels imported = sg::importModels(options.name);
    if (imported.failure != 0) return imported.failure;
    models = imported.names;
    if (const std::string why = sg::checkFrameRange(options, static_cast<int>(models.size()));
        !why.empty()) {
      return usageError(why);
    }
    if (output.empty()) output = sg::structureStem(options.name) + ".pov";
  }
  if (structure && options.allModels) {
    given = models.front();
  } else if (structure) {
    const sg::StepResult imported = sg::runImporter(options.name, options.importOptions);
    if (imported.failure != 0) return imported.failure;
    given = imported.name;
    if (output.empty()) output = imported.sceneFile;
  }
  // The base name as the converter takes it: without outer blanks, in upper case.
  const std::string typed = sg::trimLeft(sg::trimRight(given));
  const sg::Text baseName = sg::upperCase(typed);
  if (baseName.empty()) {
    std::cerr << "sphergen-scene: NAME is empty: give the data file's name without its suffix, "
                 "such as: sphergen-scene caffeine\n";
    return kExitUsage;
  }
  if (sg::findText(baseName, ".") > 0) {
    std::cerr << "sphergen-scene: "
              << sg::refusedNameAdvice(typed, commandWithoutName(argc, argv, parsed.nameIndex),
                                       true)
              << "\n";
    return kExitUsage;
  }
  // --output names the scene's file as it stands; NAME.pov follows the converter's names.
  const bool outputGiven = !output.empty();
  // A model of many elements comes in parts, each converted to its own include file.
  std::vector<std::string> partNames = sg::modelParts(baseName);
  // The model (from 0) of each part, with --all-models: every model's parts in turn.
  std::vector<std::size_t> modelOfPart;
  if (options.allModels) {
    partNames.clear();
    for (std::size_t i = 0; i < models.size(); ++i) {
      for (const std::string& part : sg::modelParts(sg::upperCase(models[i]))) {
        partNames.push_back(part);
        modelOfPart.push_back(i);
      }
    }
  }
  // A picture is made of a converted model: a missing or older include file is made first.
  // A scene of frames too: its frames are rendered by runs that may run at once, which
  // then only read the include files.
  if (options.render || structure || sg::hasFrames(options)) {
    for (const std::string& part : partNames) {
      if (const int failed = sg::convertIfStale(part); failed != 0) return failed;
    }
  }

  sg::RunFacts facts;
  facts.dataFileName = baseName + ".dat";
  facts.includeFileName = baseName + ".inc";
  // What a failure is about: the data file while it is read.
  bool readingData = false;
  std::string file = facts.dataFileName;
  std::string scenePath;
  std::string sceneShown;
  std::vector<std::string> held;  // every part's data and include files, and the scene
  int frameCount = 0;             // the scene's frames, for --turn and --all-models
  try {
    sg::initConsole();
    const std::string dataPath = sg::pathOnDisk(facts.dataFileName);
    const std::string includePath = sg::pathOnDisk(facts.includeFileName);
    facts.dataFileOnDisk = shown(dataPath);
    if (outputGiven) {
      scenePath = fs::absolute(output).string();
      sceneShown = output;
    } else {
      file = baseName + ".pov";
      scenePath = sg::pathOnDisk(file);
      sceneShown = shown(scenePath);
    }
    file = facts.dataFileName;
    readingData = true;
    sg::SceneModel model;
    const std::vector<sg::SceneModel> partModels = sg::readParts(partNames, model);
    readingData = false;

    // Neither the scene nor the picture may replace the files it is made from, reached by
    // whatever name or link: cutting it would cut them.
    std::vector<KeptFile> kept;
    std::vector<std::string> includePaths;
    for (const std::string& part : partNames) {
      const std::string partData = part == baseName ? dataPath : sg::pathOnDisk(part + ".dat");
      const std::string partInclude =
          part == baseName ? includePath : sg::pathOnDisk(part + ".inc");
      includePaths.push_back(partInclude);
      held.push_back(partData);
      held.push_back(partInclude);
      kept.push_back({"the data file", shown(partData), sg::fileStatus(partData)});
      kept.push_back({"the include file", shown(partInclude), sg::fileStatus(partInclude)});
    }
    // A bonded style's file of bonds, which the data file's header names.
    const sg::ModelStyle style = sg::readModelStyle(dataPath);
    if (!style.bondsFile.empty()) {
      kept.push_back({"the bonds' file", shown(style.bondsFile), sg::fileStatus(style.bondsFile)});
    }
    if (const KeptFile* other = sameFileAs(scenePath, kept)) {
      return refuseSameFile("scene", sceneShown, *other);
    }
    if (options.render && !sg::hasFrames(options)) {
      const std::string picture = picturePathOf(scenePath);
      const std::string pictureShown = shownBeside(picture, scenePath, sceneShown);
      if (picture == scenePath) {
        return refuseSameFile("picture", pictureShown, {"the scene", sceneShown, {}});
      }
      kept.push_back({"the scene", sceneShown, sg::fileStatus(scenePath)});
      if (const KeptFile* other = sameFileAs(picture, kept)) {
        return refuseSameFile("picture", pictureShown, *other);
      }
    }
    for (std::size_t i = 0; i < partNames.size(); ++i) {
      sg::RunFacts partFacts = facts;
      partFacts.dataFileName = partNames[i] + ".dat";
      partFacts.includeFileName = partNames[i] + ".inc";
      partFacts.dataFileOnDisk = kept[2 * i].name;
      partFacts.unixLines = partModels[i].unixLines;
      checkIncludeFile(sg::pathOnDisk(partFacts.dataFileName), kept[2 * i].status, includePaths[i],
                       kept[2 * i + 1].status, partNames[i], partModels[i], partFacts);
      for (const std::string& note : sg::sharedTextureNotes(partModels[i].types)) warn(note);
    }
    if (const std::string why = nothingToShow(dataPath, model); !why.empty()) {
      std::cerr << "sphergen-scene: " << why << "\n";
      return kExitNothingToShow;
    }

    file = facts.dataFileName;
    readingData = true;
    // A turn is framed for every frame of it; frames of models by all models together.
    sg::TurnFraming turn;
    if (options.turn > 0) {
      turn = sg::frameTurn(partNames, model, chosenView(options, model), options.width,
                           options.height, options.orthographic);
    }
    const sg::Framing framing =
        options.turn > 0 ? turn.framing
                         : sg::frameModel(partNames, model, chosenView(options, model),
                                          options.width, options.height, options.orthographic,
                                          options.view == sg::ViewChoice::Orient);
    readingData = false;

    file = sceneShown;
    const fs::path sceneDirectory = fs::path(scenePath).parent_path();
    std::vector<sg::IncludedPart> included;
    std::string includesShown;
    for (std::size_t i = 0; i < partNames.size(); ++i) {
      const std::string& path = includePaths[i];
      const std::string name = fs::path(path).lexically_relative(sceneDirectory).string();
      included.push_back({&partModels[i].types, name.empty() ? path : name});
      if (i > 0) includesShown += i + 1 == partNames.size() ? " and " : ", ";
      includesShown += shown(path);
    }
    // A style of the importer's: the textures of its colours, and its bonds' file.
    sg::SceneLook look{options.background, options.width, options.height};
    look.transparent = options.transparent;
    look.quality = options.quality;
    look.style = style;
    if (!look.style.bondsFile.empty()) {
      const std::string name =
          fs::path(look.style.bondsFile).lexically_relative(sceneDirectory).string();
      look.bondsInclude = name.empty() ? look.style.bondsFile : name;
    }
    std::vector<std::string> lines =
        sg::sceneLines(model, included, framing, fs::path(scenePath).filename().string(), look);
    if (options.turn > 0) sg::makeTurn(lines, turn, options.turn);
    frameCount = options.turn;
    if (options.allModels) {
      frameCount = static_cast<int>(models.size());
      sg::makeModelFrames(lines, modelOfPart, frameCount);
    }
    // A scene edited by hand is never replaced without --force: with --render it is
    // rendered as it is.
    if (const std::string why = options.force ? "" : whyKept(scenePath, lines); !why.empty()) {
      if (!options.render) {
        std::cerr << "sphergen-scene: " << sceneShown << " " << why
                  << ", so it was left as it is; give --force to replace it, or --output FILE "
                     "to write the scene to another file\n";
        return kExitSceneKept;
      }
      std::cerr << "sphergen-scene: " << sceneShown << " " << why
                << ", so it is rendered as it is; give --force to replace it\n";
    } else {
      std::vector<std::string> stamped = lines;
      sg::stampLines(stamped);
      // The frames of one scene are rendered by many runs at once (a range each): a scene
      // already as it would be written is left alone while others read it.
      if (sg::hasFrames(options) && sg::sceneIsAlready(scenePath, stamped)) {
        return options.render
                   ? sg::renderFrames(scenePath, sceneShown, options, frameCount, options.turn > 0)
                   : 0;
      }
      holdOpen(held);
      sg::writeScene(scenePath, sceneShown, stamped);
      sg::closeAll();
      std::cout << "Wrote " << sceneShown << ", the scene for " << includesShown << " ("
                << atomCount(model.atoms) << ")\n"
                << std::flush;
    }
    held.push_back(scenePath);
  } catch (const sg::RunError& error) {
    closeQuietly();
    const int code = static_cast<int>(error.code);
    std::string why;
    if (readingData) {
      // The data file's line that the reading stopped on, as the converter names it.
      sg::RunError onLine = error;
      onLine.line = sg::lastLineRead();
      if (const std::string part = sg::lastPartRead(); part != baseName) {
        facts.dataFileName = part + ".dat";
        facts.dataFileOnDisk = part + ".dat";
        try {
          facts.dataFileOnDisk = shown(sg::pathOnDisk(facts.dataFileName));
        } catch (const sg::RunError&) {
        }
      }
      why = sg::describeFailure(onLine, facts);
    } else if (!error.reason.empty()) {
      why = sg::failureReason(error) +
            (file == facts.dataFileName ? sg::nameLengthAdvice(error, baseName) : "");
    } else {
      why = file + ": " + std::string(sg::errorMeaning(code));
    }
    std::cerr << "sphergen-scene: " << why << " (error " << code << ")\n";
    return code;
  } catch (const std::bad_alloc&) {
    closeQuietly();
    std::cerr << "sphergen-scene: out of memory\n";
    return static_cast<int>(sg::ErrorCode::OutOfMemory);
  }
  if (options.render && sg::hasFrames(options)) {
    return sg::renderFrames(scenePath, sceneShown, options, frameCount, options.turn > 0);
  }
  return options.render ? sg::renderPicture(scenePath, sceneShown, options, held) : 0;
}
