// sphergen-scene NAME: writes NAME.pov, a POV-Ray scene that renders NAME.inc.
#include <iostream>
#include <new>
#include <string>

#include "scene/options.h"
#include "scene/scene_file.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"
#include "services/text/text.h"

namespace {

// Status of a command line that cannot be run; a failing file operation ends with the
// number of its error, as sphergen does.
constexpr int kExitUsage = 2;

int usageError(const std::string& message) {
  std::cerr << "sphergen-scene: " << message << "\nTry 'sphergen-scene --help'.\n";
  return kExitUsage;
}

// Closes the channels after a failure; a second failure while closing changes nothing
// about the one reported.
void closeQuietly() {
  try {
    sg::closeAll();
  } catch (const sg::RunError&) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const sg::ParsedOptions parsed = sg::parseSceneOptions(argc - 1, argv + 1);
  if (!parsed.error.empty()) return usageError(parsed.error);
  const sg::SceneOptions& options = parsed.options;
  if (options.help) {
    std::cout << sg::sceneUsage();
    return 0;
  }
  // The base name as the converter takes it: without outer blanks, in upper case.
  const sg::Text baseName = sg::upperCase(sg::trimLeft(sg::trimRight(options.name)));
  if (baseName.empty()) return usageError("NAME is empty");
  if (sg::findText(baseName, ".") > 0) {
    return usageError("give NAME without a suffix or '.', as to sphergen: '" + options.name + "'");
  }

  std::string file = baseName + ".dat";
  try {
    sg::initConsole();
    const sg::SceneModel model = sg::readModel(baseName);
    file = baseName + ".pov";
    const std::vector<std::string> lines =
        sg::sceneLines(model, sg::nameOnDisk(file), sg::nameOnDisk(baseName + ".inc"),
                       options.width, options.height);
    sg::writeScene(baseName, lines);
    sg::closeAll();
    return 0;
  } catch (const sg::RunError& error) {
    closeQuietly();
    const int code = static_cast<int>(error.code);
    std::cerr << "sphergen-scene: " << file << ": " << sg::errorMessage(code) << " (error "
              << code << ")\n";
    return code;
  } catch (const std::bad_alloc&) {
    closeQuietly();
    std::cerr << "sphergen-scene: out of memory\n";
    return static_cast<int>(sg::ErrorCode::OutOfMemory);
  }
}
