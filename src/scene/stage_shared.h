// What the stages of sphergen-scene share: how a path is shown to the user, the lines of
// warning, the closing after a failure, and the files held open while one is written.
#pragma once

#include <string>
#include <vector>

namespace sg {

// A path as the user would type it from here: relative to the working directory when it
// lies below it.
std::string shown(const std::string& path);

// The picture (or another file beside the scene) as the scene is shown: in the directory
// that the scene's name gives.
std::string shownBeside(const std::string& path, const std::string& scenePath,
                        const std::string& sceneShown);

// "sphergen-scene: warning: MESSAGE" on standard error.
void warn(const std::string& message);

// "1 atom", "12 atoms".
std::string atomCount(long long atoms);

// Closes the channels after a failure; a second failure while closing changes nothing
// about the one reported.
void closeQuietly();

// Holds the files that the scene or the picture must not replace open for reading while it
// is written. Opening a file for writing compares what its handle is open on with every
// open channel, so a directory or a link swapped in after the look at the names cannot lead
// the writing onto one of them. Only regular files are held (a FIFO would wait for a
// writer, a device is never replaced); one that cannot be opened is not held.
void holdOpen(const std::vector<std::string>& paths);

}  // namespace sg
