// The options of sphergen-scene that make a scene of many frames and render them:
//
//   --turn N       the camera turns a full circle about the picture's vertical axis in N
//                  frames, 1 to 9999 (POV-Ray's clock, a cyclic animation: frame N + 1
//                  would be frame 1 again)
//   --all-models   NAME is a structure file; every model of it (every molecule of an SDF,
//                  every frame of an XYZ) is a frame, all of them framed by one camera
//   --frames A-B   only the frames A to B are rendered, 1 <= A <= B <= the frames
//   --movie OUT    the frames rendered are joined into OUT, a .mp4, .webm or .gif, by ffmpeg
//   --fps N        the movie's frames a second, 1 to 240 (default 25)
//
// --frames and --movie render (they imply --render); both need --turn or --all-models, and
// --fps needs --movie.
//
//   {"--turn", "8", "--frames", "3-4", "x"}  -> turn 8, frames 3 to 4, render
//   {"--frames=4-3", ...}  -> "--frames takes A-B, two frame numbers with A <= B, not '4-3'"
//   {"--movie=x.avi", ...} -> "--movie takes a file name ending in .mp4, .webm or .gif, ..."
#pragma once

#include <string>
#include <string_view>

#include "scene/options.h"

namespace sg {

constexpr int kMostFrames = 9999;
constexpr int kMostFps = 240;

// Whether `option` is one of the options above that take a value.
bool isMovieOption(std::string_view option);

// Sets such an option's value; an error message when the value cannot be used.
std::string setMovieValue(SceneOptions& options, std::string_view option, std::string_view value);

// The error of options that do not go together, or empty. Sets `render` for --frames and
// --movie.
std::string checkMovieOptions(SceneOptions& options);

// Whether the scene has frames: --turn or --all-models.
inline bool hasFrames(const SceneOptions& options) { return options.turn > 0 || options.allModels; }

// The error of a --frames range that reaches beyond the scene's `frames`, or empty.
std::string checkFrameRange(const SceneOptions& options, int frames);

}  // namespace sg
