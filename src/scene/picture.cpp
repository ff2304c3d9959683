/*
 * Renders a written scene to a PNG beside it and reports the outcome. The renderer's argument
 * templates are filled in and POV-Ray is run in the scene's directory; the picture then either
 * comes back as bytes in the run's result, to be written here through a channel, or is already a
 * file that POV-Ray wrote. A resolution can be recorded only in the first case. The value returned
 * is 0, one of the program's exit statuses, or the number of the error in writing the file.
 */
#include "scene/picture.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <utility>

#include "scene/exit_status.h"
#include "scene/host.h"
#include "scene/looks.h"
#include "scene/png_resolution.h"
#include "scene/stage_shared.h"
#include "services/errors/report.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"

namespace sg {

namespace {

namespace fs = std::filesystem;

// The PNG beside the scene, written through a channel as the scene is, at `path`.
constexpr int kPictureChannel = 3;

// The channel has to be open before it is selected, and selected before the bytes are written.
// closeAll ends the write before the caller reports success; a RunError on the way is left to
// renderPicture, which closes what is open.
void writePicture(const std::string& path, const std::string& shownAs, std::string_view bytes,
                  const std::vector<std::string>& held) {
  holdOpen(held);
  sg::openChannelAtPath(path, kPictureChannel, sg::ChannelMode::Write, shownAs);
  sg::selectOutput(kPictureChannel);
  sg::writeItemBytes(bytes);
  sg::closeAll();
}

}  // namespace

std::string picturePathOf(const std::string& scenePath) {
  // Only the last suffix is replaced: "out/a.b.pov" gives "out/a.b.png", and a name without a
  // suffix gets ".png" added.
  return fs::path(scenePath).replace_extension(".png").string();
}

int renderPicture(const std::string& scenePath, const std::string& sceneShown,
                  const SceneOptions& options, const std::vector<std::string>& held) {
  std::string missing;
  const std::optional<sg::Renderer> povray = sg::findRenderer(&missing);
  if (!povray) {
    std::cerr << "sphergen-scene: cannot render " << sceneShown << ": " << missing << "\n";
    return kExitProgramMissing;
  }
  const fs::path scene(scenePath);
  const fs::path picture = picturePathOf(scenePath);
  std::vector<std::string> args;
  // A copy of each argument, so the renderer's own templates stay as they are. File names without
  // their directory go in, because the program runs in the scene's directory: "+I{}" would become
  // "+INAME.pov".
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
  args.push_back("+W" + std::to_string(options.width));
  args.push_back("+H" + std::to_string(options.height));
  for (std::string& arg : renderArguments(options.quality, options.transparent)) {
    args.push_back(std::move(arg));
  }
  // Asks POV-Ray for PNG output, which the test of the signature below depends on.
  args.emplace_back("+FN");
  // On a terminal POV-Ray shows its progress; elsewhere its text is kept for a failure.
  const bool show = sg::standardErrorIsTerminal();
  const sg::ProgramRun run =
      sg::runProgram(povray->program, args, scene.parent_path().string(), scenePath, show);
  std::error_code lookError;
  // An exit status of 0 is not taken as enough: streamed output has to begin with the PNG
  // signature, and otherwise the file has to exist.
  const bool rendered =
      povray->streams ? run.result.starts_with("\x89PNG") : fs::is_regular_file(picture, lookError);
  if (!run.started || run.status != 0 || !rendered) {
    // With `show` the text has already gone to the terminal, so it is not printed a second time.
    if (!show) std::cerr << run.output;
    std::cerr << "sphergen-scene: povray could not render " << sceneShown;
    if (run.started) std::cerr << " (its exit status " << run.status << ")";
    std::cerr << "\n";
    return kExitRenderFailed;
  }
  const std::string pictureShown = shownBeside(picture.string(), scenePath, sceneShown);
  // The dpi that --dpi or --size gives goes into the PNG; without either the picture is
  // POV-Ray's as it wrote it.
  const bool recordDpi = options.dpiGiven || !options.size.empty();
  // Stays empty when no dpi was asked for, when POV-Ray wrote the file itself, or when
  // withResolution gives no picture back. The code below tells these cases apart by `recordDpi`
  // and `streams`.
  std::optional<std::string> withDpi;
  if (recordDpi && povray->streams) withDpi = withResolution(run.result, options.dpi);
  try {
    if (withDpi) {
      writePicture(picture.string(), pictureShown, *withDpi, held);
    } else if (povray->streams) {
      // Without a recorded dpi the streamed bytes are written unchanged. When POV-Ray wrote the
      // file itself, neither branch runs.
      writePicture(picture.string(), pictureShown, run.result, held);
    }
  } catch (const sg::RunError& error) {
    // Close the channels first, since the error may have come with the picture's channel still
    // open. The error's number becomes the exit status.
    closeQuietly();
    const int code = static_cast<int>(error.code);
    const std::string why = error.reason.empty()
                                ? pictureShown + ": " + std::string(sg::errorMeaning(code))
                                : sg::failureReason(error);
    std::cerr << "sphergen-scene: " << why << " (error " << code << ")\n";
    return code;
  }
  // A missing dpi is a notice, not a failure: the picture exists, so the status is still 0.
  if (recordDpi && !withDpi) {
    std::cerr << "sphergen-scene: " << pictureShown << " records no dpi: "
              << (!recordsResolution() ? "this sphergen-scene was built without libpng"
                  : povray->streams    ? "libpng could not read POV-Ray's picture"
                                       : "POV-Ray wrote it to the file itself")
              << "\n";
  }
  std::cout << "Wrote " << pictureShown << " (" << options.width << " x " << options.height;
  if (withDpi) std::cout << ", " << options.dpi << " dpi";
  std::cout << ")\n";
  return 0;
}

}  // namespace sg
