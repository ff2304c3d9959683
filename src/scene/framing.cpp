#include "scene/framing.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sg {

namespace {

// Where the lights stand, in the view's frame (across, up, toward), as multiples of the
// camera's distance from the centre: the key light above, to the left of and behind the
// viewer, so the spheres show their shading and cast their shadows down and to the right;
// the fill light from the right.
constexpr Vector3 kKeyLightFrom{-0.9, 1.1, 1.4};
constexpr Vector3 kFillLightFrom{1.3, 0.2, 0.8};

// The camera stands at least this far before the nearest sphere.
constexpr double kSmallestGap = 1.0;

// A tangent for a sphere that no view angle below 180 degrees holds.
constexpr double kUnreachable = 1e6;

Vector3 inWorld(const ViewAxes& axes, const Vector3& v) {
  return v.x * axes.across + v.y * axes.up + v.z * axes.toward;
}

// The tangents of the angles at which a sphere of radius r begins and ends, in one plane
// through the camera's line of sight: the direction to its centre (lateral offset `side`,
// depth `depth`) less and plus the sphere's own half angle, tan(a -/+ b) from tan a and
// tan b. A sphere that reaches 90 degrees or more gets kUnreachable.
std::pair<double, double> sphereTangents(double side, double depth, double r) {
  const double distanceSquared = side * side + depth * depth;
  if (!(depth > 0) || distanceSquared <= r * r) return {-kUnreachable, kUnreachable};
  const double tanCentre = side / depth;
  const double tanSphere = r / std::sqrt(distanceSquared - r * r);
  const double belowLow = 1 + tanCentre * tanSphere;
  const double belowHigh = 1 - tanCentre * tanSphere;
  const double low = belowLow <= 0 ? -kUnreachable : (tanCentre - tanSphere) / belowLow;
  const double high = belowHigh <= 0 ? kUnreachable : (tanCentre + tanSphere) / belowHigh;
  return {std::max(-kUnreachable, low), std::min(kUnreachable, high)};
}

void startReach(Framing& framing) {
  framing.acrossLow = framing.acrossHigh = framing.upLow = framing.upHigh = 0;
  framing.tanAcross = framing.tanUp = 0;
  // The smallest box around the centre: the least that the camera opens to.
  widenReach(framing, framing.lookAt, kSmallestSide / 2);
}

}  // namespace

void widenBounds(ViewBounds& bounds, const ViewAxes& axes, const Vector3& centre, double radius) {
  const Vector3 p{dot(centre, axes.across), dot(centre, axes.up), dot(centre, axes.toward)};
  const Vector3 low{p.x - radius, p.y - radius, p.z - radius};
  const Vector3 high{p.x + radius, p.y + radius, p.z + radius};
  if (bounds.empty) {
    bounds = {low, high, false};
    return;
  }
  bounds.low = {std::min(bounds.low.x, low.x), std::min(bounds.low.y, low.y),
                std::min(bounds.low.z, low.z)};
  bounds.high = {std::max(bounds.high.x, high.x), std::max(bounds.high.y, high.y),
                 std::max(bounds.high.z, high.z)};
}

Framing frameView(const ViewAxes& axes, const ViewBounds& bounds, int width, int height,
                  bool orthographic) {
  Framing framing;
  framing.axes = axes;
  framing.orthographic = orthographic;
  ViewBounds box = bounds;
  if (box.empty) box = {{-1, -1, -1}, {1, 1, 1}, false};
  // Each side grown about its middle to at least kSmallestSide.
  const auto side = [](double& low, double& high) {
    const double grow = std::max(0.0, kSmallestSide - (high - low)) / 2;
    low -= grow;
    high += grow;
  };
  side(box.low.x, box.high.x);
  side(box.low.y, box.high.y);
  side(box.low.z, box.high.z);
  const Vector3 middle = 0.5 * (box.low + box.high);
  framing.lookAt = inWorld(axes, middle);
  framing.width = box.high.x - box.low.x;
  framing.height = box.high.y - box.low.y;
  framing.depth = box.high.z - box.low.z;
  const double front = box.high.z - middle.z;
  const double halfLargest = std::max(framing.width, framing.height) / 2;
  if (orthographic) {
    framing.distance = front + std::max(halfLargest, kSmallestGap);
  } else {
    // The front face of the box fills kFill of a 40-degree view at the size given.
    const double aspect = static_cast<double>(width) / height;
    const double tanAcross = kHalfViewTangent * kFill;
    framing.distance = front + std::max({framing.width / 2 / tanAcross,
                                         framing.height / 2 * aspect / tanAcross, kSmallestGap});
  }
  framing.camera = framing.lookAt + framing.distance * axes.toward;
  framing.keyLight = framing.lookAt + inWorld(axes, framing.distance * kKeyLightFrom);
  framing.fillLight = framing.lookAt + inWorld(axes, framing.distance * kFillLightFrom);
  framing.lightSize = halfLargest;
  if (!orthographic) startReach(framing);
  return framing;
}

void widenReach(Framing& framing, const Vector3& centre, double radius) {
  const Vector3 q = centre - framing.camera;
  const double depth = -dot(q, framing.axes.toward);
  const auto [left, right] = sphereTangents(dot(q, framing.axes.across), depth, radius);
  const auto [down, up] = sphereTangents(dot(q, framing.axes.up), depth, radius);
  framing.acrossLow = std::min(framing.acrossLow, left);
  framing.acrossHigh = std::max(framing.acrossHigh, right);
  framing.upLow = std::min(framing.upLow, down);
  framing.upHigh = std::max(framing.upHigh, up);
  framing.tanAcross = std::max(-framing.acrossLow, framing.acrossHigh);
  framing.tanUp = std::max(-framing.upLow, framing.upHigh);
}

void centreOnReach(Framing& framing) {
  // A sideways move s changes the tangent of a point at depth d by -s / d: at the depth
  // of look_at, the move that evens the reach is the middle tangent times the distance.
  const double across = (framing.acrossLow + framing.acrossHigh) / 2 * framing.distance;
  const double up = (framing.upLow + framing.upHigh) / 2 * framing.distance;
  const Vector3 move = across * framing.axes.across + up * framing.axes.up;
  framing.camera = framing.camera + move;
  framing.lookAt = framing.lookAt + move;
  framing.keyLight = framing.keyLight + move;
  framing.fillLight = framing.fillLight + move;
  startReach(framing);
}

ViewAxes fitToPicture(const ViewAxes& axes, ViewBounds& bounds, int width, int height) {
  if (bounds.empty || width == height) return axes;
  const double boxWidth = bounds.high.x - bounds.low.x;
  const double boxHeight = bounds.high.y - bounds.low.y;
  const bool portrait = height > width;
  if (portrait ? !(boxWidth > boxHeight) : !(boxHeight > boxWidth)) return axes;
  // Turned so that across x up stays toward: for a portrait picture up becomes the old
  // across (a point's new coordinates: -y, x), for a landscape one across becomes the old
  // up (y, -x).
  ViewAxes turned = axes;
  const ViewBounds box = bounds;
  if (portrait) {
    turned.across = -1.0 * axes.up;
    turned.up = axes.across;
    bounds.low.x = -box.high.y;
    bounds.high.x = -box.low.y;
    bounds.low.y = box.low.x;
    bounds.high.y = box.high.x;
  } else {
    turned.across = axes.up;
    turned.up = -1.0 * axes.across;
    bounds.low.x = box.low.y;
    bounds.high.x = box.high.y;
    bounds.low.y = -box.high.x;
    bounds.high.y = -box.low.x;
  }
  return turned;
}

Framing frameSpheres(const ViewAxes& axes, int width, int height, bool orthographic,
                     const EachSphere& each, bool mayTurn) {
  ViewBounds bounds;
  each([&](const Vector3& c, double r) { widenBounds(bounds, axes, c, r); });
  const ViewAxes view = mayTurn ? fitToPicture(axes, bounds, width, height) : axes;
  Framing framing = frameView(view, bounds, width, height, orthographic);
  if (orthographic || bounds.empty) return framing;
  const SphereVisit reach = [&framing](const Vector3& c, double r) { widenReach(framing, c, r); };
  each(reach);
  centreOnReach(framing);
  each(reach);
  return framing;
}

}  // namespace sg
