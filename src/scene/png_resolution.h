// The resolution that a PNG records for print: its pHYs chunk, in pixels per metre, which
// POV-Ray does not write. The picture is read and written again by libpng, where the build
// has it: the same pixels, bit depth and colour type, the ancillary chunks that POV-Ray
// writes (gAMA, sRGB, sBIT, oFFs, tIME, text) and the others that libpng reads kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sg {

// Whether this build records a resolution (it was built with libpng).
bool recordsResolution();

// Pixels per metre for `dpi`, to the nearest: 300 dpi -> 11811 (a metre is 1 / 0.0254
// inches).
unsigned pixelsPerMetre(int dpi);

// `png` with its resolution set to `dpi`; nullopt where the bytes are not a PNG that libpng
// reads or the build has no libpng.
std::optional<std::string> withResolution(std::string_view png, int dpi);

}  // namespace sg
