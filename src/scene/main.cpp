// sphergen-scene NAME: writes NAME.pov, a POV-Ray scene that renders NAME.inc, and with
// --render runs POV-Ray on it.
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "scene/before_scene.h"
#include "scene/host.h"
#include "scene/options.h"
#include "scene/scene_file.h"
#include "scene/shared_textures.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"
#include "services/text/text.h"

namespace {

namespace fs = std::filesystem;

// Statuses of this program's own; a failing file operation ends with the number of its
// error, as sphergen does.
constexpr int kExitUsage = 2;
constexpr int kExitRenderFailed = 3;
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

void warn(const std::string& message) {
  std::cerr << "sphergen-scene: warning: " << message << "\n";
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

// The warnings about the include file that POV-Ray will read.
void checkIncludeFile(const std::string& dataPath, const std::optional<sg::FileStatus>& data,
                      const std::string& includePath, const std::optional<sg::FileStatus>& include,
                      const std::string& baseName, const sg::SceneModel& model) {
  const std::string again = "run 'sphergen " + baseName + "' before rendering";
  if (!include) {
    warn(shown(includePath) + " does not exist: " + again);
  } else if (data && include->modifiedNanoseconds < data->modifiedNanoseconds) {
    warn(shown(includePath) + " is older than " + shown(dataPath) + ": " + again);
  }
  if (model.wideAtoms > 0) {
    const bool one = model.wideAtoms == 1;
    warn(std::to_string(model.wideAtoms) + (one ? " atom of " : " atoms of ") + shown(dataPath) +
         (one ? " has" : " have") +
         " values too wide for the include file's fields, which it writes as '%' fields; "
         "POV-Ray cannot read those lines");
  }
}

// The PNG beside the scene, written through a channel as the scene is: `name` is the
// scene's name with the suffix ".png".
constexpr int kPictureChannel = 3;

void writePicture(const std::string& name, std::string_view bytes) {
  sg::openChannel(name, kPictureChannel, sg::ChannelMode::Write);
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
int render(const std::string& sceneName, const std::string& scenePath,
           const sg::SceneOptions& options) {
  std::string missing;
  const std::optional<sg::Renderer> povray = sg::findRenderer(&missing);
  if (!povray) {
    std::cerr << "sphergen-scene: cannot render " << shown(scenePath) << ": " << missing << "\n";
    return kExitNoRenderer;
  }
  const fs::path scene(scenePath);
  const fs::path picture = fs::path(scene).replace_extension(".png");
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
    std::cerr << "sphergen-scene: povray could not render " << shown(scenePath);
    if (run.started) std::cerr << " (its exit status " << run.status << ")";
    std::cerr << "\n";
    return kExitRenderFailed;
  }
  const std::string pictureName = fs::path(sceneName).replace_extension(".png").string();
  try {
    if (povray->streams) writePicture(pictureName, run.result);
  } catch (const sg::RunError& error) {
    closeQuietly();
    const int code = static_cast<int>(error.code);
    std::cerr << "sphergen-scene: " << pictureName << ": " << sg::errorMessage(code) << " (error "
              << code << ")\n";
    return code;
  }
  std::cout << "Wrote " << shown(picture.string()) << " (" << options.width << " x "
            << options.height << ")\n";
  return 0;
}

}  // namespace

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
  if (structure) {
    const sg::StepResult imported = sg::importStructure(options.name);
    if (imported.failure != 0) return imported.failure;
    given = imported.name;
  }
  // The base name as the converter takes it: without outer blanks, in upper case.
  const sg::Text baseName = sg::upperCase(sg::trimLeft(sg::trimRight(given)));
  if (baseName.empty()) return usageError("NAME is empty");
  if (sg::findText(baseName, ".") > 0) {
    return usageError("give NAME without a suffix or '.', as to sphergen: '" + options.name + "'");
  }
  const std::string sceneName = options.output.empty() ? baseName + ".pov" : options.output;
  // A picture is made of a converted model: a missing or older include file is made first.
  if (options.render || structure) {
    if (const int failed = sg::convertIfStale(baseName); failed != 0) return failed;
  }

  std::string file = baseName + ".dat";
  std::string scenePath;
  try {
    sg::initConsole();
    const std::string dataPath = sg::pathOnDisk(file);
    const std::string includePath = sg::pathOnDisk(baseName + ".inc");
    file = sceneName;
    scenePath = sg::pathOnDisk(sceneName);
    file = baseName + ".dat";
    const sg::SceneModel model = sg::readModel(baseName);
    const sg::Framing framing = sg::frameModel(baseName, model, chosenView(options, model),
                                               options.width, options.height, options.orthographic);

    // The scene must not replace the files it is made from, reached by whatever name or
    // link: cutting it would cut them.
    const std::optional<sg::FileStatus> data = sg::fileStatus(dataPath);
    const std::optional<sg::FileStatus> include = sg::fileStatus(includePath);
    if (const std::optional<sg::FileStatus> scene = sg::fileStatus(scenePath)) {
      for (const auto& [source, other] :
           {std::pair{dataPath, data}, std::pair{includePath, include}}) {
        if (other && scene->identity == other->identity) {
          const int code = static_cast<int>(sg::ErrorCode::FileAlreadyOpen);
          std::cerr << "sphergen-scene: " << sceneName << " is the same file as " << shown(source)
                    << "; the scene would replace it, so nothing was written"
                    << " (error " << code << ")\n";
          return code;
        }
      }
    }
    checkIncludeFile(dataPath, data, includePath, include, baseName, model);
    for (const std::string& note : sg::sharedTextureNotes(model.types)) warn(note);

    file = sceneName;
    const fs::path sceneDirectory = fs::path(scenePath).parent_path();
    const std::string includeName =
        fs::path(includePath).lexically_relative(sceneDirectory).string();
    const std::vector<std::string> lines =
        sg::sceneLines(model, framing, fs::path(scenePath).filename().string(),
                       includeName.empty() ? includePath : includeName,
                       {options.background, options.width, options.height});
    sg::writeScene(sceneName, lines);
    sg::closeAll();
    std::cout << "Wrote " << shown(scenePath) << ", the scene for " << shown(includePath) << " ("
              << model.atoms << (model.atoms == 1 ? " atom" : " atoms") << ")\n"
              << std::flush;
  } catch (const sg::RunError& error) {
    closeQuietly();
    const int code = static_cast<int>(error.code);
    std::cerr << "sphergen-scene: " << file << ": " << sg::errorMessage(code) << " (error " << code
              << ")\n";
    return code;
  } catch (const std::bad_alloc&) {
    closeQuietly();
    std::cerr << "sphergen-scene: out of memory\n";
    return static_cast<int>(sg::ErrorCode::OutOfMemory);
  }
  return options.render ? render(sceneName, scenePath, options) : 0;
}
