/*
 * Reads and checks the values of the options for scenes of many frames. setMovieValue judges one
 * option's value by itself while the command line is being read; checkMovieOptions then judges the
 * options together, once they have all been read, so their order among the arguments does not
 * matter. Errors come back as text, and an empty string means that nothing was wrong.
 */
#include "scene/movie_options.h"

#include <charconv>
#include <optional>
#include <utility>

namespace sg {

namespace {

// A whole number from `low` to `high`, digits only.
std::optional<int> wholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  // from_chars skips no blanks and reports overflow in its status, and the test of `end` refuses
  // trailing text, so "12x" fails. It would take a leading "-", which the sign test turns away.
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  if (status != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

bool endsWith(std::string_view text, std::string_view end) {
  // The strict ">" asks for at least one character before the suffix, so ".mp4" alone is refused.
  return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

bool isMovieOption(std::string_view option) {
  return option == "--turn" || option == "--frames" || option == "--movie" || option == "--fps";
}

std::string setMovieValue(SceneOptions& options, std::string_view option, std::string_view value) {
  const auto refuse = [&](const std::string& wanted) {
    return std::string(option) + " takes " + wanted + ", not '" + std::string(value) + "'";
  };
  const std::string most = std::to_string(kMostFrames);
  if (option == "--turn") {
    const std::optional<int> frames = wholeNumber(value, 1, kMostFrames);
    if (!frames) return refuse("a whole number of frames from 1 to " + most);
    options.turn = *frames;
  } else if (option == "--frames") {
    // Split at the first dash: "3-4" gives "3" and "4". In "1--5" the second part is "-5", which
    // wholeNumber refuses for its sign, and "-5" fails on its empty first part.
    const std::size_t dash = value.find('-');
    const std::optional<int> first = dash == std::string_view::npos
                                         ? std::nullopt
                                         : wholeNumber(value.substr(0, dash), 1, kMostFrames);
    const std::optional<int> last = dash == std::string_view::npos
                                        ? std::nullopt
                                        : wholeNumber(value.substr(dash + 1), 1, kMostFrames);
    if (!first || !last || *first > *last) {
      return refuse("A-B, two frame numbers from 1 to " + most + " with A <= B (such as 1-25)");
    }
    options.firstFrame = *first;
    options.lastFrame = *last;
  } else if (option == "--movie") {
    if (!endsWith(value, ".mp4") && !endsWith(value, ".webm") && !endsWith(value, ".gif")) {
      return refuse("a file name ending in .mp4, .webm or .gif");
    }
    options.movie = value;
  } else {
    const std::optional<int> fps = wholeNumber(value, 1, kMostFps);
    if (!fps)
      return refuse("a whole number of frames a second from 1 to " + std::to_string(kMostFps));
    // The range starts at 1, so an `fps` of 0 still means that --fps was not given;
    // checkMovieOptions relies on this.
    options.fps = *fps;
  }
  return {};
}

std::string checkMovieOptions(SceneOptions& options) {
  if (options.help || options.version) return {};
  if (options.turn > 0 && options.allModels) {
    return "--turn and --all-models do not go together: give one of them";
  }
  // This test comes before the one for --fps, so --movie without frames is reported as lacking
  // frames.
  if (!hasFrames(options)) {
    for (const auto& [given, name] : {std::pair{options.firstFrame > 0, "--frames"},
                                      std::pair{!options.movie.empty(), "--movie"}}) {
      if (given) return std::string(name) + " needs frames: give --turn N or --all-models";
    }
  }
  if (options.fps != 0 && options.movie.empty()) {
    return "--fps is the movie's rate: give --movie OUT too";
  }
  if (options.firstFrame > 0 || !options.movie.empty()) options.render = true;
  // With --all-models `turn` is 0, which lets the range through here: the number of models is not
  // known from the command line.
  return checkFrameRange(options, options.turn);
}

std::string checkFrameRange(const SceneOptions& options, int frames) {
  // Testing the last frame is enough, as setMovieValue has made sure that A <= B. Without --frames
  // `lastFrame` is 0 and passes. With 8 frames, "3-8" passes and "3-9" is an error.
  if (frames == 0 || options.lastFrame <= frames) return {};
  return "--frames takes A-B within the scene's " + std::to_string(frames) + " frames, not '" +
         std::to_string(options.firstFrame) + "-" + std::to_string(options.lastFrame) + "'";
}

}  // namespace sg
