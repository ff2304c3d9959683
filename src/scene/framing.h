// The camera and lights of a generated scene, placed from the model's extents.
//
// The extents are the converter's own (convert/atom_types.h: they start at 0, so the box
// always holds the origin). The box that must be seen reaches one largest radius beyond
// them on every side; a model without atoms is framed as the box from -1 to 1. The camera
// looks at the box's centre from the front, a little from above and the left, from just far
// enough for the box's eight corners to fall inside the picture with a margin.
//
//   extents x 0..10.776, y -2.391..4.038, z -10.599..0, largest radius 1.7
//     -> box <-1.7, -4.091, -12.299> to <12.476, 5.738, 1.7>, look_at its centre
//        <5.388, 0.8235, -5.2995>
#pragma once

#include "convert/atom_types.h"

namespace sg {

struct Vector3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

struct Framing {
  Vector3 boxLow;    // the box that the picture holds
  Vector3 boxHigh;
  Vector3 lookAt;    // its centre
  Vector3 camera;    // the camera's location
  Vector3 keyLight;  // the main light, above and to the left of the camera
  Vector3 fillLight; // a weaker light from the right, against hard shadows
  double aspect = 1; // width / height of the picture
};

// The horizontal field of view of the camera, in degrees, and the tangent of its half
// (tan 20 degrees), written out so that no library's tangent decides the camera's place.
constexpr double kViewAngle = 40.0;
constexpr double kHalfViewTangent = 0.36397023426620236;

// Frames a model of `atoms` atoms with these extents for a picture of width x height
// pixels (both at least 1).
Framing frameModel(const Extents& extents, long long atoms, int width, int height);

}  // namespace sg
