// The console's character output, for the channels: statements without a channel, and
// the devices SCRN: and CONS:.
#pragma once

#include <string_view>

namespace sg {

// One text item: a line end first when the item does not fit into the rest of the line
// (and the line is not empty), then its characters.
void consoleItem(std::string_view text);

// Characters with no width check of their own.
void consoleBytes(std::string_view bytes);

void consoleLineEnd();

}  // namespace sg
