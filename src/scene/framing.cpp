#include "scene/framing.h"

#include <algorithm>
#include <cmath>

namespace sg {

namespace {

// From the centre towards the camera: in front (-z), up (+y) and to the left (-x), so the
// spheres show their shading and the picture some depth.
constexpr Vector3 kViewFrom{-0.35, 0.45, -1.0};
constexpr Vector3 kKeyLightFrom{-0.6, 0.9, -0.8};
constexpr Vector3 kFillLightFrom{0.9, 0.3, -0.5};

// The part of each field of view that the box may fill, leaving a margin around it.
constexpr double kFill = 0.92;

// The camera stands at least this far before the box's nearest corner, so that a model
// of one point (atoms of radius 0 at the origin) still has a camera outside it.
constexpr double kSmallestGap = 1.0;

double dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Vector3 cross(const Vector3& a, const Vector3& b) {
  return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector3 unit(const Vector3& v) {
  const double norm = std::sqrt(dot(v, v));
  return Vector3{v.x / norm, v.y / norm, v.z / norm};
}

Vector3 along(const Vector3& from, const Vector3& direction, double length) {
  const Vector3 u = unit(direction);
  return Vector3{from.x + u.x * length, from.y + u.y * length, from.z + u.z * length};
}

}  // namespace

Framing frameModel(const Extents& extents, long long atoms, int width, int height) {
  Framing framing;
  if (atoms > 0) {
    const double r = extents.rMax;
    framing.boxLow = {extents.xMin - r, extents.yMin - r, extents.zMin - r};
    framing.boxHigh = {extents.xMax + r, extents.yMax + r, extents.zMax + r};
  } else {
    framing.boxLow = {-1, -1, -1};
    framing.boxHigh = {1, 1, 1};
  }
  const Vector3& low = framing.boxLow;
  const Vector3& high = framing.boxHigh;
  framing.lookAt = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};

  // The camera's axes: `forward` from the camera to the centre, `across` and `upward` the
  // picture's horizontal and vertical (their signs do not matter here).
  const Vector3 forward = unit(Vector3{-kViewFrom.x, -kViewFrom.y, -kViewFrom.z});
  const Vector3 across = unit(cross(Vector3{0, 1, 0}, forward));
  const Vector3 upward = cross(forward, across);
  framing.aspect = static_cast<double>(width) / height;
  const double tanAcross = kHalfViewTangent * kFill;
  const double tanUp = kHalfViewTangent / framing.aspect * kFill;

  // A corner at depth a beyond the centre, h across and u up is in the picture when the
  // camera stands at a distance D before the centre with |h| <= tanAcross * (D + a) and
  // |u| <= tanUp * (D + a). The box is convex, so all of it is in the picture when its
  // eight corners are; and D stays beyond the nearest corner.
  double distance = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 p{(corner & 1) != 0 ? high.x : low.x, (corner & 2) != 0 ? high.y : low.y,
                    (corner & 4) != 0 ? high.z : low.z};
    const Vector3 q{p.x - framing.lookAt.x, p.y - framing.lookAt.y, p.z - framing.lookAt.z};
    const double a = dot(q, forward);
    distance = std::max({distance, std::abs(dot(q, across)) / tanAcross - a,
                         std::abs(dot(q, upward)) / tanUp - a, kSmallestGap - a});
  }
  framing.camera = along(framing.lookAt, kViewFrom, distance);
  framing.keyLight = along(framing.lookAt, kKeyLightFrom, 2 * distance);
  framing.fillLight = along(framing.lookAt, kFillLightFrom, 2 * distance);
  return framing;
}

}  // namespace sg
