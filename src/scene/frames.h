// The frames of a scene of many (a turn, or one frame per model), rendered by POV-Ray's
// animation in one run, and put beside the scene as NAME-0001.png, NAME-0002.png, ...
//
// POV-Ray names the frames itself (its output name and the frame's number, padded to the
// final frame's digits), so it writes them into a directory of this run's own beside the
// scene (".sphergen-frames-PID-N"), and each frame is then renamed into its place: a
// rename replaces the name, never the file a link there leads to, so no frame can cut the
// data file, the include file or the scene. The directory is removed at the end,
// whatever happens.
//
// A frame's bytes are the same in a whole run, in a range (--frames) and on another
// machine: jitter is off (-J), and the PNG's chunks that tell when and where it was
// rendered (tIME, and the text chunks: POV-Ray's render date and platform) are left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/options.h"

namespace sg {

// The name of frame `frame` beside the picture `picturePath` (the scene's path with .png):
//   framePath("/w/CAFFEINE.png", 7) == "/w/CAFFEINE-0007.png"
std::string framePath(const std::string& picturePath, int frame);

// The PNG without its tIME, tEXt, zTXt and iTXt chunks; empty when `png` is no PNG (its
// signature, or a chunk's length, is wrong).
std::string withoutRenderNotes(std::string_view png);

// Whether the file at `scenePath` is a plain file whose bytes are already those of the
// scene's `stamped` lines.
bool sceneIsAlready(const std::string& scenePath, const std::vector<std::string>& stamped);

// Renders the frames `options.firstFrame` to `options.lastFrame` (every one of `frames`
// when 0) of the scene at `scenePath`, `cyclic` for a turn (+KC), and joins them into
// `options.movie` when it is given. Returns the exit status.
int renderFrames(const std::string& scenePath, const std::string& sceneShown,
                 const SceneOptions& options, int frames, bool cyclic);

}  // namespace sg
