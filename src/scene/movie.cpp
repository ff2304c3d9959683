#include "scene/movie.h"

#include <filesystem>
#include <iostream>
#include <vector>

#include "scene/exit_status.h"
#include "scene/host.h"

namespace sg {

namespace {

namespace fs = std::filesystem;

// The frame files' pattern for ffmpeg's image reader: the first frame's name with its
// four digits as %04d, a "%" of the name doubled, and "./" before it so that a name with
// a leading "-" or a ":" is read as a file.
std::string framePattern(const std::string& firstFrame) {
  constexpr std::size_t kNumberAndSuffix = 8;  // "0001.png"
  std::string pattern = "./";
  for (const char c : firstFrame.substr(0, firstFrame.size() - kNumberAndSuffix)) {
    pattern += c;
    if (c == '%') pattern += '%';
  }
  return pattern + "%04d.png";
}

// The encoder of each kind of movie. H.264 and VP9 in 4:2:0 need even sides: an odd one
// gets a line of padding.
std::vector<std::string> encoderOptions(const std::string& suffix) {
  const std::string even = "pad=ceil(iw/2)*2:ceil(ih/2)*2";
  if (suffix == ".mp4") {
    return {"-c:v", "libx264",   "-pix_fmt",   "yuv420p", "-vf",
            even,   "-movflags", "+faststart", "-f",      "mp4"};
  }
  if (suffix == ".webm") {
    return {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", "-b:v", "0",
            "-crf", "32",         "-vf",      even,      "-f",   "webm"};
  }
  // A GIF of the frames' own palette, not a fixed one.
  return {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse", "-f", "gif"};
}

}  // namespace

std::string findMovieMaker() { return findOnPath("ffmpeg"); }

int joinFrames(const std::string& ffmpeg, const MovieFrames& frames, const std::string& moviePath,
               const std::string& movieShown) {
  const fs::path movie(moviePath);
  const std::string suffix = movie.extension().string();
  // The new movie beside OUT, renamed over it once it is whole.
  const fs::path made = movie.parent_path() / (".sphergen-movie-" + movie.filename().string());
  std::vector<std::string> args{"-nostdin",
                                "-hide_banner",
                                "-loglevel",
                                "error",
                                "-y",
                                "-framerate",
                                std::to_string(frames.fps),
                                "-start_number",
                                std::to_string(frames.first),
                                "-i",
                                framePattern(frames.firstFrame),
                                "-frames:v",
                                std::to_string(frames.count)};
  for (std::string& option : encoderOptions(suffix)) args.push_back(std::move(option));
  args.push_back("file:" + made.string());
  const ProgramRun run = runProgram(ffmpeg, args, frames.directory, kNullDevice, false);
  std::error_code error;
  if (!run.started || run.status != 0 || !fs::is_regular_file(made, error)) {
    std::cerr << run.output << "sphergen-scene: ffmpeg could not make " << movieShown;
    if (run.started) std::cerr << " (its exit status " << run.status << ")";
    std::cerr << "\n";
    fs::remove(made, error);
    return kExitMovieFailed;
  }
  fs::rename(made, movie, error);
  if (error) {
    std::cerr << "sphergen-scene: cannot write " << movieShown << ": " << error.message() << "\n";
    fs::remove(made, error);
    return kExitMovieFailed;
  }
  std::cout << "Wrote " << movieShown << " (" << frames.count << " frames at " << frames.fps
            << " a second)\n";
  return 0;
}

}  // namespace sg
