// The templates of the include file's lines, kept here once: the writer lays its lines out
// through them, and whatever else must know the fields' shapes (the scene program's check
// for values too wide for them, the format tests) takes them from here.
//
// "#" runs are numeric fields (a point and the "#" after it the decimals), "!" a field of
// one character; everything else is literal. The object line ends with one blank.
#pragma once

#include <string_view>

namespace sg {

constexpr std::string_view kObjectTemplate =
    "object { sphere {<#####.### #####.### #####.###> ###.####} texture { molo! }} ";
constexpr std::string_view kTextureTemplate = "// texture molo!  = ### atoms";
constexpr std::string_view kXTemplate = "//   Xmin   =#####.####     Xmax =#####.####";
constexpr std::string_view kYTemplate = "//   Ymin   =#####.####     Ymax =#####.####";
constexpr std::string_view kZTemplate = "//   Zmin   =#####.####     Zmax =#####.####";
constexpr std::string_view kRadiusTemplate = "//  Radius  =#####.#### to#####.####";

}  // namespace sg
