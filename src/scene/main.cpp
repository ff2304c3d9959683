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
#include "convert/program/run_notes.h"
#include "scene/before_scene.h"
#include "scene/host.h"
#include "scene/options.h"
#include "scene/scene_file.h"
#include "scene/scene_stamp.h"
#include "scene/shared_textures.h"
#include "services/errors/report.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"
#include "services/text/text.h"

namespace {

namespace fs = std::filesystem;

// Statuses of this program's own; a failing file operation ends with the number of its
// error, as sphergen does.
constexpr int kExitUsage = 2;
constexpr int kExitRenderFailed = 3;
constexpr int kExitNothingToShow = 5;
constexpr int kExitSceneKept = 8;
constexpr int kExitNoRenderer = 127;
constexpr int kExitHelpLost = 1;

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

// Closes the channels after a failure; a second failure while closing changes nothing
// about the one reported.
void closeQuietly() {
  try {
    sg::closeAll();
  } catch (const sg::RunError&) {
  }
}

// A path as the user would type it from here: relative to the working directory when it
// lies below it.
std::string shown(const std::string& path) {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  if (error) return path;
  const fs::path relative = fs::path(path).lexically_relative(here);
  if (relative.empty() || *relative.begin() == "..") return path;
  return relative.string();
}

// The picture (or another file beside the scene) as the scene is shown: in the directory
// that the scene's name gives.
std::string shownBeside(const std::string& path, const std::string& scenePath,
                        const std::string& sceneShown) {
  if (sceneShown == shown(scenePath)) return shown(path);
  return (fs::path(sceneShown).parent_path() / fs::path(path).filename()).string();
}

void warn(const std::string& message) {
  std::cerr << "sphergen-scene: warning: " << message << "\n";
}

std::string atomCount(long long atoms) {
  return std::to_string(atoms) + (atoms == 1 ? " atom" : " atoms");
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

// The warnings about the data file and the include file that POV-Ray will read.
void checkIncludeFile(const std::string& dataPath, const std::optional<sg::FileStatus>& data,
                      const std::string& includePath, const std::optional<sg::FileStatus>& include,
                      const std::string& baseName, const sg::SceneModel& model,
                      const sg::RunNotes& notes) {
  const std::string again = "run 'sphergen " + sg::shellWord(baseName) + "' before rendering";
  if (!include) {
    warn(shown(includePath) + " does not exist: " + again);
  } else {
    if (data && include->modifiedNanoseconds < data->modifiedNanoseconds) {
      warn(shown(includePath) + " is older than " + shown(dataPath) + ": " + again);
    }
    try {
      const long long atoms = sg::includeFileAtoms(includePath);
      if (atoms != model.atoms) {
        warn(shown(includePath) + " holds " + atomCount(atoms) + ", " + shown(dataPath) + " " +
             atomCount(model.atoms) + ": " + again);
      }
    } catch (const sg::RunError& error) {
      closeQuietly();
      warn(sg::failureReason(error));
    }
  }
  if (const std::string lineEnds = sg::lineEndWarning(notes); !lineEnds.empty()) {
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

// Why the scene would show nothing, or empty when it shows something.
std::string nothingToShow(const std::string& dataPath, const sg::SceneModel& model) {
  if (model.atoms == 0) {
    return shown(dataPath) +
           " holds no atom lines (lines with \"atomlocation(\"): the picture would show "
           "nothing, so no scene was written";
  }
  if (model.atomsWithRadius == 0) {
    return std::string(model.atoms == 1 ? "the atom of " : "every atom of ") + shown(dataPath) +
           " has radius 0 (value 4 of its atom line): the picture would show nothing, so no "
           "scene was written";
  }
  return {};
}

// A scene of this program is a few kilobytes (its longest lines list at most 118 slots per
// texture): a larger file at its place is someone else's, and is not read.
constexpr std::size_t kLargestScene = 1 << 20;

// Why the file at the scene's place must be kept, or empty where the scene may replace it:
// nothing is there, a FIFO or a device that the scene is written to, or the scene exactly
// as this program wrote it, by its stamp, or as this version writes it without one (a
// scene of an earlier version that nobody changed). Whatever else is there may hold a
// hand edit.
std::string whyKept(const std::string& scenePath, const std::vector<std::string>& lines) {
  const sg::FileBytes existing = sg::readPlainFile(scenePath, kLargestScene);
  switch (existing.found) {
    case sg::FoundFile::None:
    case sg::FoundFile::Other:
      return {};
    case sg::FoundFile::Plain:
      if (sg::holdsItsStamp(existing.bytes) || existing.bytes == sg::fileBytes(lines)) return {};
      break;
    case sg::FoundFile::Large:
      break;
    case sg::FoundFile::Unreadable:
      return "cannot be read to tell whether it was edited";
  }
  return "is not the scene as sphergen-scene wrote it (it was edited since, or is another file)";
}

// The picture that --render makes: the scene's path with the suffix .png.
std::string picturePathOf(const std::string& scenePath) {
  return fs::path(scenePath).replace_extension(".png").string();
}

// The PNG beside the scene, written through a channel as the scene is, at `path`.
constexpr int kPictureChannel = 3;
// The channels of the files held open while the scene or the picture is written.
constexpr int kFirstHeldChannel = 4;

// Holds the files that the scene or the picture must not replace open for reading while it
// is written. Opening a file for writing compares what its handle is open on with every
// open channel, so a directory or a link swapped in after the look at the names cannot lead
// the writing onto one of them. Only regular files are held (a FIFO would wait for a
// writer, a device is never replaced); one that cannot be opened is not held.
void holdOpen(const std::vector<std::string>& paths) {
  int channel = kFirstHeldChannel;
  for (const std::string& path : paths) {
    const std::optional<sg::FileStatus> status = sg::fileStatus(path);
    if (!status || !status->regularFile) continue;
    try {
      sg::openChannelAtPath(path, channel, sg::ChannelMode::Read);
      ++channel;
    } catch (const sg::RunError&) {
    }
  }
}

void writePicture(const std::string& path, const std::string& shownAs, std::string_view bytes,
                  const std::vector<std::string>& held) {
  holdOpen(held);
  sg::openChannelAtPath(path, kPictureChannel, sg::ChannelMode::Write, shownAs);
  sg::selectOutput(kPictureChannel);
  sg::writeItemBytes(bytes);
  sg::closeAll();
}

// Renders the scene in its directory to the PNG beside it. Where POV-Ray can (see
// sg::Renderer), it reads the scene from its standard input and writes the picture on its
// standard output, so that no name of the user's is on its command line, where a blank
// would split it, a quote or a leading '-' change its meaning, and a byte beyond ASCII be
// refused; otherwise the names go on its command line. The include file is found from the
// scene's directory, where POV-Ray runs.
int render(const std::string& scenePath, const std::string& sceneShown,
           const sg::SceneOptions& options, const std::vector<std::string>& held) {
  std::string missing;
  const std::optional<sg::Renderer> povray = sg::findRenderer(&missing);
  if (!povray) {
    std::cerr << "sphergen-scene: cannot render " << sceneShown << ": " << missing << "\n";
    return kExitNoRenderer;
  }
  const fs::path scene(scenePath);
  const fs::path picture = picturePathOf(scenePath);
  std::vector<std::string> args;
  for (std::string arg : povray->sceneArgs) {
    for (const auto& [mark, name] :
         {std::pair<std::string_view, std::string>{"{}", scene.filename().string()},
          {"{png}", picture.filename().string()}}) {
      if (const std::size_t at = arg.find(mark); at != std::string::npos) {
        arg.replace(at, mark.size(), name);
      }
    }
    args.push_back(std::move(arg));
  }
  for (const std::string& arg :
       {"+W" + std::to_string(options.width), "+H" + std::to_string(options.height),
        std::string("+A"), std::string("-D"), std::string("+FN")}) {
    args.push_back(arg);
  }
  // On a terminal POV-Ray shows its progress; elsewhere its text is kept for a failure.
  const bool show = sg::standardErrorIsTerminal();
  const sg::ProgramRun run =
      sg::runProgram(povray->program, args, scene.parent_path().string(), scenePath, show);
  std::error_code lookError;
  const bool rendered =
      povray->streams ? run.result.starts_with("\x89PNG") : fs::is_regular_file(picture, lookError);
  if (!run.started || run.status != 0 || !rendered) {
    if (!show) std::cerr << run.output;
    std::cerr << "sphergen-scene: povray could not render " << sceneShown;
    if (run.started) std::cerr << " (its exit status " << run.status << ")";
    std::cerr << "\n";
    return kExitRenderFailed;
  }
  const std::string pictureShown = shownBeside(picture.string(), scenePath, sceneShown);
  try {
    if (povray->streams) writePicture(picture.string(), pictureShown, run.result, held);
  } catch (const sg::RunError& error) {
    closeQuietly();
    const int code = static_cast<int>(error.code);
    const std::string why = error.reason.empty()
                                ? pictureShown + ": " + std::string(sg::errorMeaning(code))
                                : sg::failureReason(error);
    std::cerr << "sphergen-scene: " << why << " (error " << code << ")\n";
    return code;
  }
  std::cout << "Wrote " << pictureShown << " (" << options.width << " x " << options.height
            << ")\n";
  return 0;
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
  if (structure) {
    const sg::StepResult imported = sg::importStructure(options.name);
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
  const std::vector<std::string> partNames = sg::modelParts(baseName);
  // A picture is made of a converted model: a missing or older include file is made first.
  if (options.render || structure) {
    for (const std::string& part : partNames) {
      if (const int failed = sg::convertIfStale(part); failed != 0) return failed;
    }
  }

  sg::RunNotes notes;
  notes.dataFileName = baseName + ".dat";
  notes.includeFileName = baseName + ".inc";
  // What a failure is about: the data file while it is read.
  bool readingData = false;
  std::string file = notes.dataFileName;
  std::string scenePath;
  std::string sceneShown;
  std::vector<std::string> held;  // every part's data and include files, and the scene
  try {
    sg::initConsole();
    const std::string dataPath = sg::pathOnDisk(notes.dataFileName);
    const std::string includePath = sg::pathOnDisk(notes.includeFileName);
    notes.dataFileOnDisk = shown(dataPath);
    if (outputGiven) {
      scenePath = fs::absolute(output).string();
      sceneShown = output;
    } else {
      file = baseName + ".pov";
      scenePath = sg::pathOnDisk(file);
      sceneShown = shown(scenePath);
    }
    file = notes.dataFileName;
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
    if (const KeptFile* other = sameFileAs(scenePath, kept)) {
      return refuseSameFile("scene", sceneShown, *other);
    }
    if (options.render) {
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
      sg::RunNotes partNotes = notes;
      partNotes.dataFileName = partNames[i] + ".dat";
      partNotes.includeFileName = partNames[i] + ".inc";
      partNotes.dataFileOnDisk = kept[2 * i].name;
      partNotes.unixLines = partModels[i].unixLines;
      checkIncludeFile(sg::pathOnDisk(partNotes.dataFileName), kept[2 * i].status, includePaths[i],
                       kept[2 * i + 1].status, partNames[i], partModels[i], partNotes);
      for (const std::string& note : sg::sharedTextureNotes(partModels[i].types)) warn(note);
    }
    if (const std::string why = nothingToShow(dataPath, model); !why.empty()) {
      std::cerr << "sphergen-scene: " << why << "\n";
      return kExitNothingToShow;
    }

    file = notes.dataFileName;
    readingData = true;
    const sg::Framing framing =
        sg::frameModel(partNames, model, chosenView(options, model), options.width, options.height,
                       options.orthographic, options.view == sg::ViewChoice::Orient);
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
    const std::vector<std::string> lines =
        sg::sceneLines(model, included, framing, fs::path(scenePath).filename().string(),
                       {options.background, options.width, options.height});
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
        notes.dataFileName = part + ".dat";
        notes.dataFileOnDisk = part + ".dat";
        try {
          notes.dataFileOnDisk = shown(sg::pathOnDisk(notes.dataFileName));
        } catch (const sg::RunError&) {
        }
      }
      why = sg::describeFailure(onLine, notes);
    } else if (!error.reason.empty()) {
      why = sg::failureReason(error) +
            (file == notes.dataFileName ? sg::nameLengthAdvice(error, baseName) : "");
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
  return options.render ? render(scenePath, sceneShown, options, held) : 0;
}
