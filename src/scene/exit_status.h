// The exit statuses of sphergen-scene, each with one meaning. Beside them, a failing file
// operation ends with the number of its error, as sphergen does, and a failed conversion
// with the converter's own status.
#pragma once

namespace sg {

constexpr int kExitHelpLost = 1;       // --help or --version did not reach standard output
constexpr int kExitUsage = 2;          // the command line is wrong, or NAME is empty
constexpr int kExitRenderFailed = 3;   // POV-Ray ran but made no picture
constexpr int kExitImportFailed = 4;   // sphergen-import could not import the structure file
constexpr int kExitNothingToShow = 5;  // the model has no atom to show
constexpr int kExitSceneKept = 8;      // a file at the scene's place was kept
constexpr int kExitNoMovieMaker = 9;   // --movie: ffmpeg is not on PATH
constexpr int kExitMovieFailed = 10;   // --movie: ffmpeg ran but made no movie
// A program that the step runs (sphergen-import, sphergen, POV-Ray) is missing.
constexpr int kExitProgramMissing = 127;

}  // namespace sg
