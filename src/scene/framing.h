// The camera and lights of a generated scene, placed on the atoms themselves.
//
// The atoms are measured in the view's frame (view_axes.h): how far each sphere (its
// centre widened by its radius) reaches across, up and toward the viewer. The camera looks
// at the centre of that box, from the viewer's side, along -toward, with `up` as its sky.
// The picture's size is not fixed when the scene is written: the scene takes its aspect
// ratio from the image it is rendered at, and the atoms fill kFill of the picture in its
// tighter direction at any size.
//
// Orthographic: the picture is a window of `width` x `height` (the box's extents) grown by
// 1 / kFill in the tighter direction; the camera stands before the nearest atom.
// Perspective: the camera stands where the box fills kFill of a 40-degree view at the
// size given. A further pass over the atoms (widenReach) measures the tangents of the
// angles that the spheres reach from there, left and right, down and up; the near atoms
// look larger, so the camera and its look_at move sideways until those are even (one
// step leaves a remainder of the second order), and a last pass measures them again. The
// scene opens its angle to just those (by the image's aspect ratio) divided by kFill.
//
//   one atom of radius 1 at the origin, front view, orthographic
//     -> look_at <0, 0, 0>, window 2 x 2, camera <0, 0, 2> (beyond the atom's front)
#pragma once

#include <functional>

#include "scene/vector3.h"
#include "scene/view_axes.h"

namespace sg {

// The box of the spheres in the view's frame: x across, y up, z toward the viewer.
struct ViewBounds {
  Vector3 low;
  Vector3 high;
  bool empty = true;
};

void widenBounds(ViewBounds& bounds, const ViewAxes& axes, const Vector3& centre, double radius);

// The part of the picture the atoms fill in its tighter direction.
constexpr double kFill = 0.9;

// The tangent of half the horizontal field of view that places a perspective camera, 40
// degrees (tan 20 degrees), written out so that no library's tangent decides the camera's
// place.
constexpr double kHalfViewTangent = 0.36397023426620236;

// The smallest box side that is framed: atoms of radius 0 at one point, or no atoms at
// all (then the box from -1 to 1), still get a picture of some size around them.
constexpr double kSmallestSide = 2.0;

struct Framing {
  ViewAxes axes;
  bool orthographic = false;
  Vector3 lookAt;    // the centre of the atoms' box
  Vector3 camera;    // the camera's location
  double width = 0;  // the box's extents across and up (at least kSmallestSide)
  double height = 0;
  double depth = 0;     // the box's extent along the line of sight
  double distance = 0;  // from the camera to lookAt
  // Perspective: the tangents of the angles that the spheres reach from the camera, left
  // (negative) and right, down and up (widenReach), and of the half angles that hold
  // them, across and up (largest of each pair's magnitudes).
  double acrossLow = 0, acrossHigh = 0, upLow = 0, upHigh = 0;
  double tanAcross = 0;
  double tanUp = 0;
  Vector3 keyLight;      // the main light, above and to the left of the camera
  Vector3 fillLight;     // a weaker light from the right, against black shadows
  double lightSize = 0;  // the side of the main light's area, for soft shadows
};

// Frames the box for a picture of width x height pixels (the size that places a
// perspective camera; both at least 1).
Framing frameView(const ViewAxes& axes, const ViewBounds& bounds, int width, int height,
                  bool orthographic);

// Widens the perspective tangents of `framing` by one sphere.
void widenReach(Framing& framing, const Vector3& centre, double radius);

// Moves a perspective camera and its look_at sideways so that the reach measured so far
// becomes even, and starts the measure again.
void centreOnReach(Framing& framing);

// One call of `visit` per sphere, as often as it is called.
using SphereVisit = std::function<void(const Vector3& centre, double radius)>;
using EachSphere = std::function<void(const SphereVisit& visit)>;

// The view turned a quarter about its line of sight when the box's longer side does not
// lie along the picture's longer one (a square picture or box never turns): for a
// portrait picture the box's width goes up, for a landscape one its height goes across.
// `bounds` is turned with it.
ViewAxes fitToPicture(const ViewAxes& axes, ViewBounds& bounds, int width, int height);

// The whole framing of the spheres that `each` lists, with its passes over them: the box,
// and for a perspective camera the reach, the move and the reach again. With `mayTurn`
// (a view chosen by the model's shape, not by the user) the view is fitted to the picture
// first (fitToPicture), so that a portrait picture is filled as a landscape one is.
Framing frameSpheres(const ViewAxes& axes, int width, int height, bool orthographic,
                     const EachSphere& each, bool mayTurn = false);

}  // namespace sg
