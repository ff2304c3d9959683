// A picture's size for print: its width on paper (--size) at a resolution in dots per inch
// (--dpi), turned into the pixels that POV-Ray renders.
//
//   lengthInInches("10cm") -> 3.937...    lengthInInches("85mm") -> 3.346...
//   lengthInInches("4in")  -> 4           lengthInInches("10")   -> nullopt (no unit)
//   --size 10cm              -> 1181 x 886 (300 dpi; the default picture's shape, 4:3)
//   --size 4in --height 600  -> 1200 x 600
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "scene/options.h"

namespace sg {

// A positive length with its unit, cm, mm or in, in inches; nullopt for anything else.
std::optional<double> lengthInInches(std::string_view text);

// With --size, sets the picture's width in pixels to the length at options.dpi, rounded to
// the nearest pixel, and, without --height, its height to the width's share of the default
// picture's shape (640 x 480), rounded likewise. Returns the error of a size that POV-Ray
// cannot render (under a pixel, or over kMaxPictureSide) or that --width contradicts; empty
// when the size is good or not given.
std::string applyPrintSize(SceneOptions& options);

}  // namespace sg
