// The command line of sphergen-scene:
//
//   sphergen-scene [--width N] [--height N] NAME      (also --width=N, --height=N)
//   sphergen-scene --help
//
// "--" ends the options, so a NAME that starts with "-" can follow it. The size is the
// picture's in pixels (1 to 32767); it sets the camera's aspect ratio and the render
// command that the scene's comment suggests.
//
//   {"--width", "800", "caffeine"}  -> name "caffeine", width 800, height 480
//   {"--width=0", "caffeine"}       -> error "--width takes a whole number from 1 to 32767, not '0'"
#pragma once

#include <string>
#include <string_view>

namespace sg {

struct SceneOptions {
  std::string name;  // NAME as given
  int width = 640;
  int height = 480;
  bool help = false;
};

struct ParsedOptions {
  SceneOptions options;
  std::string error;  // empty when the command line is good
};

constexpr int kMaxPictureSide = 32767;

// Reads the arguments after the program's name.
ParsedOptions parseSceneOptions(int argc, const char* const* argv);

// The text of --help.
std::string_view sceneUsage();

}  // namespace sg
