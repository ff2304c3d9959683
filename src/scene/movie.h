// The movie that --movie OUT makes of the frames NAME-0001.png ...: ffmpeg, found on PATH,
// joins them at --fps frames a second, as H.264 (.mp4), VP9 (.webm) or a GIF of its own
// palette. ffmpeg writes to a new file beside OUT, which is renamed over OUT once it is
// made; a failure leaves any earlier OUT as it was.
#pragma once

#include <string>

namespace sg {

// ffmpeg's path on PATH, or empty.
std::string findMovieMaker();

struct MovieFrames {
  std::string directory;   // where the frames are
  std::string firstFrame;  // the first frame's file name there ("CAFFEINE-0001.png")
  int first = 1;           // its number
  int count = 0;           // the frames from it on
  int fps = 25;
};

// Joins the frames into the movie at `moviePath` (shown as `movieShown`). Returns the
// exit status, the reason on standard error.
int joinFrames(const std::string& ffmpeg, const MovieFrames& frames, const std::string& moviePath,
               const std::string& movieShown);

}  // namespace sg
