// The command line of sphergen-scene:
//
//   sphergen-scene [OPTION]... NAME
//   sphergen-scene --help | --version
//
// Options (a value may also follow an "=": --width=800):
//   --width N, --height N   the picture's size in pixels, 1 to 32767 (default 640 x 480):
//                           the render command of the scene's comment, and --render's
//   --output FILE           the scene's file (default NAME.pov), a path as it stands:
//                           any name, directory and suffix
//   --background COLOUR     black (the default), white, r,g,b with each from 0 to 1, or
//                           transparent (a PNG with alpha)
//   --quality QUALITY       draft, normal (the default) or final (see scene/looks.h)
//   --size LENGTH           the picture's width on paper (10cm, 85mm, 4in) at --dpi N
//                           (1 to 10000, default 300), which the PNG records; the height
//                           keeps the default picture's shape unless --height is given
//   --ortho                 an orthographic camera instead of a perspective one
//   --view VIEW             orient (the default: the model's best face), front (x right,
//                           y up, z toward the viewer) or a direction x,y,z from the model
//                           toward the viewer
//   --render                writes the scene, then renders it with POV-Ray to the PNG
//                           named after the scene (NAME.png, or FILE's name with .png)
//   --style, --colour, --select
//                           for a structure file: passed on to sphergen-import
//   --force                 replaces a scene that is no longer as this program wrote it
//                           (edited by hand); without it such a scene is kept
//   --turn N, --all-models, --frames A-B, --movie OUT, --fps N
//                           a scene of many frames and their pictures (see movie_options.h)
// "--" ends the options, so a NAME that starts with "-" can follow it.
//
//   {"--width", "800", "caffeine"}  -> name "caffeine", width 800, height 480
//   {"--width=0", "caffeine"}       -> error "--width takes a whole number from 1 to 32767, not '0'"
//   {"--view", "1,0,0", "x"}        -> the view from +x
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scene/colours.h"
#include "scene/looks.h"
#include "scene/vector3.h"

namespace sg {

enum class ViewChoice { Orient, Front, Direction };

struct SceneOptions {
  std::string name;    // NAME as given
  std::string output;  // the scene's name as given; empty for NAME.pov
  int width = 640;
  int height = 480;
  Rgb background;  // black
  // The look and the print size (scene/looks.h, scene/print_size.h).
  bool transparent = false;  // --background transparent
  Quality quality = Quality::Normal;
  std::string size;  // --size as given ("10cm"); empty for none
  int dpi = 300;
  bool dpiGiven = false;  // the PNG records its dpi when --dpi or --size is given
  bool widthGiven = false;
  bool heightGiven = false;
  bool orthographic = false;
  ViewChoice view = ViewChoice::Orient;
  Vector3 direction;  // for ViewChoice::Direction: from the model toward the viewer
  bool render = false;
  bool force = false;  // replace a scene edited since it was written
  // --style, --colour and --select, as "--style=sticks": passed on to sphergen-import.
  std::vector<std::string> importOptions;
  bool help = false;
  bool version = false;
  // A scene of many frames (movie_options.h): a turn of `turn` frames, or one frame per
  // model of the structure file NAME; the frames `firstFrame` to `lastFrame` rendered (0:
  // every frame), and joined into the movie `movie` at `fps` frames a second.
  int turn = 0;
  bool allModels = false;
  int firstFrame = 0;
  int lastFrame = 0;
  std::string movie;
  int fps = 0;  // 0: 25
};

struct ParsedOptions {
  SceneOptions options;
  std::string error;   // empty when the command line is good
  int nameIndex = -1;  // NAME's place among the arguments, -1 when none was given
};

constexpr int kMaxPictureSide = 32767;
constexpr int kMaxDpi = 10000;

// Reads the arguments after the program's name.
ParsedOptions parseSceneOptions(int argc, const char* const* argv);

// The text of --help.
std::string_view sceneUsage();

// The text of --version.
std::string_view sceneVersion();

}  // namespace sg
