/*
 * Turns host paths into the names shown in messages, and opens and closes channels around the
 * writing. Names are worked out from the text of the paths, so the files need not exist. holdOpen
 * leaves its channels open on return; closeQuietly closes them along with the rest.
 */
#include "scene/stage_shared.h"

#include <filesystem>
#include <iostream>
#include <optional>

#include "scene/host.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"

namespace sg {

namespace {

namespace fs = std::filesystem;

// The channels of the files held open while the scene or the picture is written.
constexpr int kFirstHeldChannel = 4;

}  // namespace

void closeQuietly() {
  try {
    sg::closeAll();
  } catch (const sg::RunError&) {
  }
}

std::string shown(const std::string& path) {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  if (error) return path;
  const fs::path relative = fs::path(path).lexically_relative(here);
  // An already relative path gives an empty result, and a leading ".." means outside the
  // directory; both are shown as given. From /w, /w/sub/a.pov becomes sub/a.pov.
  if (relative.empty() || *relative.begin() == "..") return path;
  return relative.string();
}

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

void holdOpen(const std::vector<std::string>& paths) {
  int channel = kFirstHeldChannel;
  for (const std::string& path : paths) {
    const std::optional<sg::FileStatus> status = sg::fileStatus(path);
    if (!status || !status->regularFile) continue;
    try {
      sg::openChannelAtPath(path, channel, sg::ChannelMode::Read);
      // Only a successful open uses up the number, so a failed one leaves no gap.
      ++channel;
    } catch (const sg::RunError&) {
    }
  }
}

}  // namespace sg
