// The picture that sphergen-scene --render makes of the scene, by POV-Ray.
#pragma once

#include <string>
#include <vector>

#include "scene/options.h"

namespace sg {

// The picture that --render makes: the scene's path with the suffix .png.
std::string picturePathOf(const std::string& scenePath);

// Renders the scene in its directory to the PNG beside it. Where POV-Ray can (see
// sg::Renderer), it reads the scene from its standard input and writes the picture on its
// standard output, so that no name of the user's is on its command line, where a blank
// would split it, a quote or a leading '-' change its meaning, and a byte beyond ASCII be
// refused; otherwise the names go on its command line. The include file is found from the
// scene's directory, where POV-Ray runs.
// `held` are the files that the picture must not replace. Returns the exit status.
int renderPicture(const std::string& scenePath, const std::string& sceneShown,
                  const SceneOptions& options, const std::vector<std::string>& held);

}  // namespace sg
