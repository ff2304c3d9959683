/*
 * Renders a range of a scene's frames with one POV-Ray run and puts them beside the scene as
 * numbered PNG files, then has them joined into a movie if one is wanted. POV-Ray writes into a
 * work directory that belongs to this run; the results are matched by frame number, stripped of
 * their render notes, written to a staging file and renamed into place one at a time. The programs
 * are looked up before the directory is made, so a missing one costs no rendering. The directory
 * must outlive the renames, and its destructor removes it on each way out.
 */
#include "scene/frames.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "scene/exit_status.h"
#include "scene/host.h"
#include "scene/movie.h"
#include "scene/picture.h"
#include "scene/scene_stamp.h"
#include "scene/stage_shared.h"
#include "scene/turn.h"
#include "services/errors/run_error.h"

namespace sg {

namespace {

namespace fs = std::filesystem;

// The name that POV-Ray is given for the frames in the run's directory: it writes f1.png,
// f2.png ... (f01.png ... for 10 frames or more), and f.png for a scene of one frame.
constexpr std::string_view kRenderedStem = "f";

// The run's own directory beside the scene, removed with what is left in it at the end.
struct WorkDirectory {
  // Empty until a directory has really been made, so the destructor never removes something this
  // run did not create.
  fs::path path;
  WorkDirectory() = default;
  // A copy would remove the same directory when it went out of scope, while the other object still
  // needed it.
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  ~WorkDirectory() {
    // The overload that takes an error code reports a failed removal there instead of throwing out
    // of a destructor.
    std::error_code error;
    if (!path.empty()) fs::remove_all(path, error);
  }
};

// Makes a directory of a name that nothing has yet in `parent`; false when none can be made.
bool makeWorkDirectory(const fs::path& parent, WorkDirectory& work) {
  std::random_device seed;
  std::mt19937_64 pick(seed());
  for (int tries = 0; tries < 100; ++tries) {
    std::ostringstream name;
    name << ".sphergen-frames-" << std::hex << pick();
    const fs::path candidate = parent / name.str();
    std::error_code error;
    // False without an error means that a directory of this name is already there, so another name
    // is tried; a real error, such as no permission, would come back for each name and ends the
    // search.
    if (fs::create_directory(candidate, error)) {
      work.path = candidate;
      return true;
    }
    if (error) return false;
  }
  return false;
}

// The frames that POV-Ray wrote in `directory`, by their numbers.
std::map<int, fs::path> renderedFrames(const fs::path& directory) {
  std::map<int, fs::path> frames;
  std::error_code error;
  // A directory that cannot be opened gives an empty map, which the caller then meets as a missing
  // first frame.
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kRenderedStem) || !name.ends_with(".png")) continue;
    // The 4 is the length of ".png": "f012.png" has 8 characters, so 8 - 1 - 4 = 3 digits, "012",
    // which become the key 12 whatever the padding.
    const std::string_view digits =
        std::string_view(name).substr(kRenderedStem.size(), name.size() - kRenderedStem.size() - 4);
    // A scene of one frame is no animation to POV-Ray, which then names it f.png.
    if (digits.empty()) {
      frames[1] = entry.path();
      continue;
    }
    int number = 0;
    const auto [end, status] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The number must fill the whole middle of the name and fit an int; other files are passed
    // over.
    if (status == std::errc{} && end == digits.data() + digits.size())
      frames[number] = entry.path();
  }
  return frames;
}

std::optional<std::string> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file is no read error: it gives an empty string, which later fails the PNG signature
  // check.
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

bool writeBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last buffered bytes, so a full disk shows up in the check that follows. A
  // failed open is caught there too.
  out.close();
  return !out.fail();
}

int renderFailed(const ProgramRun& run, bool shown, const std::string& sceneShown,
                 const std::string& what) {
  // When the output was already shown on the terminal during the run, it is not printed a second
  // time.
  if (!shown) std::cerr << run.output;
  std::cerr << "sphergen-scene: povray could not render " << what << " of " << sceneShown;
  if (run.started) std::cerr << " (its exit status " << run.status << ")";
  std::cerr << "\n";
  return kExitRenderFailed;
}

}  // namespace

std::string framePath(const std::string& picturePath, int frame) {
  std::string number = std::to_string(frame);
  // Four digits are a minimum: 7 becomes "0007", while 12345 keeps its five digits.
  if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
  const fs::path picture(picturePath);
  return (picture.parent_path() / (picture.stem().string() + "-" + number + ".png")).string();
}

std::string withoutRenderNotes(std::string_view png) {
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  // A chunk: its data's length (4 bytes, big-endian), its type (4), its data, its CRC (4).
  constexpr std::size_t kFraming = 12;
  if (!png.starts_with(kSignature)) return {};
  std::string kept(kSignature);
  std::size_t at = kSignature.size();
  while (at < png.size()) {
    // Must come before the length check below, whose subtraction would otherwise wrap around.
    if (png.size() - at < kFraming) return {};
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 4; ++i)
      length = length << 8 | static_cast<unsigned char>(png[at + i]);
    if (length > png.size() - at - kFraming) return {};
    const std::string_view type = png.substr(at + 4, 4);
    // A tIME chunk with 7 bytes of data takes 12 + 7 = 19 bytes. Kept chunks are copied whole, so
    // their CRCs still match.
    const std::size_t size = kFraming + static_cast<std::size_t>(length);
    if (type != "tIME" && type != "tEXt" && type != "zTXt" && type != "iTXt") {
      kept += png.substr(at, size);
    }
    at += size;
    // Bytes after IEND are dropped, and a file that stops before IEND yields the empty string, so
    // a truncated frame counts as failed.
    if (type == "IEND") return kept;
  }
  return {};
}

bool sceneIsAlready(const std::string& scenePath, const std::vector<std::string>& stamped) {
  const std::string bytes = fileBytes(stamped);
  const FileBytes existing = readPlainFile(scenePath, bytes.size());
  // Anything but a plain file counts as different, even if its bytes would match.
  return existing.found == FoundFile::Plain && existing.bytes == bytes;
}

int renderFrames(const std::string& scenePath, const std::string& sceneShown,
                 const SceneOptions& options, int frames, bool cyclic) {
  // Each end falls back on its own: with 36 frames, a first frame of 10 and no last frame give 10
  // to 36.
  const int first = options.firstFrame > 0 ? options.firstFrame : 1;
  const int last = options.lastFrame > 0 ? options.lastFrame : frames;
  // A missing ffmpeg is told before hours of rendering, not after.
  std::string ffmpeg;
  if (!options.movie.empty()) {
    ffmpeg = findMovieMaker();
    if (ffmpeg.empty()) {
      std::cerr << "sphergen-scene: cannot make " << options.movie
                << ": ffmpeg is not on PATH (Debian's package ffmpeg); nothing was rendered\n";
      return kExitNoMovieMaker;
    }
  }
  std::string missing;
  const std::optional<Renderer> povray = findRenderer(&missing);
  if (!povray) {
    std::cerr << "sphergen-scene: cannot render " << sceneShown << ": " << missing << "\n";
    return kExitProgramMissing;
  }
  const fs::path scene(scenePath);
  const std::string picture = picturePathOf(scenePath);
  WorkDirectory work;
  if (!makeWorkDirectory(scene.parent_path(), work)) {
    std::cerr << "sphergen-scene: cannot make a directory for the frames beside " << sceneShown
              << " (error " << static_cast<int>(ErrorCode::PathFileAccessError) << ")\n";
    return static_cast<int>(ErrorCode::PathFileAccessError);
  }
  // POV-Ray runs in the scene's directory, and writes into the run's own there.
  const std::string rendered =
      work.path.filename().string() + "/" + std::string(kRenderedStem) + ".png";
  std::vector<std::string> args;
  for (std::string arg : povray->sceneArgs) {
    // The renderer's argument for output to standard output is exchanged for a file name, since an
    // animation needs one file per frame.
    if (arg == "+O-") arg = "+O" + rendered;
    for (const auto& [mark, name] :
         {std::pair<std::string_view, std::string>{"{}", scene.filename().string()},
          {"{png}", rendered}}) {
      if (const std::size_t at = arg.find(mark); at != std::string::npos)
        arg.replace(at, mark.size(), name);
    }
    args.push_back(std::move(arg));
  }
  for (std::string arg :
       {"+W" + std::to_string(options.width), "+H" + std::to_string(options.height),
        std::string("+A"), std::string("-D"), std::string("+FN"), std::string("-J")}) {
    args.push_back(std::move(arg));
  }
  // Takes the full number of frames, not the size of the range, so a frame rendered alone shows
  // the same moment as in a whole run.
  for (std::string arg : animationOptions(frames, cyclic)) args.push_back(std::move(arg));
  args.push_back("+SF" + std::to_string(first));
  args.push_back("+EF" + std::to_string(last));
  const bool show = standardErrorIsTerminal();
  const ProgramRun run =
      runProgram(povray->program, args, scene.parent_path().string(), scenePath, show);
  const std::string range = first == last
                                ? "frame " + std::to_string(first)
                                : "frames " + std::to_string(first) + " to " + std::to_string(last);
  if (!run.started || run.status != 0) return renderFailed(run, show, sceneShown, range);
  const std::map<int, fs::path> made = renderedFrames(work.path);
  // Lies inside the work directory, so a half-written frame never appears under its final name.
  // Each rename moves it away, leaving the name free for the next frame.
  const fs::path staged = work.path / "frame.png";
  std::string firstShown;
  std::string lastShown;
  for (int frame = first; frame <= last; ++frame) {
    const auto found = made.find(frame);
    const std::optional<std::string> bytes =
        found == made.end() ? std::nullopt : readBytes(found->second);
    const std::string png = bytes ? withoutRenderNotes(*bytes) : std::string();
    // An exit status of 0 is not enough: each frame must exist and be a complete PNG. Frames
    // placed before the failure stay where they are.
    if (png.empty()) return renderFailed(run, show, sceneShown, "frame " + std::to_string(frame));
    const std::string target = framePath(picture, frame);
    const std::string targetShown = shownBeside(target, scenePath, sceneShown);
    std::error_code error;
    if (writeBytes(staged, png))
      fs::rename(staged, target, error);
    else
      error = std::make_error_code(std::errc::io_error);
    if (error) {
      const int code = static_cast<int>(ErrorCode::DeviceIoError);
      std::cerr << "sphergen-scene: cannot write " << targetShown << ": " << error.message()
                << " (error " << code << ")\n";
      return code;
    }
    (frame == first ? firstShown : lastShown) = targetShown;
  }
  const int count = last - first + 1;
  std::cout << "Wrote " << firstShown << (count > 1 ? " to " + lastShown : std::string()) << " ("
            << count << (count == 1 ? " frame, " : " frames, ") << options.width << " x "
            << options.height << ")\n"
            << std::flush;
  if (options.movie.empty()) return 0;
  // The frames are named relative to the scene's directory, but the user's movie path is relative
  // to the current one, so it is made absolute first.
  const fs::path movie = fs::absolute(options.movie);
  // Reads the frames from their final places, starting at the range's first number, at 25 frames
  // per second unless a rate was given.
  return joinFrames(
      ffmpeg,
      {scene.parent_path().string(), fs::path(framePath(picture, first)).filename().string(), first,
       count, options.fps > 0 ? options.fps : 25},
      movie.string(), options.movie);
}

}  // namespace sg
