// The directions from which a scene looks at the model.
//
// A view is a right-handed frame in the model's coordinates: `across` points to the
// picture's right, `up` to its top and `toward` from the model to the viewer, with
// across x up = toward, so the picture shows the model as it is, never its mirror image.
//
// The best face (orientView) follows the principal axes of the atom centres, as molecular
// viewers orient a model: the direction of the largest spread runs across the picture, the
// second up, the smallest along the line of sight, so a flat molecule faces the viewer.
// The spread is the centres' covariance, gathered one atom at a time (Welford's update of
// the mean and the co-moments: constant memory, and no loss of digits for a model far from
// the origin); its eigenvectors come from cyclic Jacobi rotations of the 3x3 matrix.
//
// Signs and ties follow fixed rules, so that every machine shows the same picture:
// - `across` and `up` have their largest component (by magnitude, the first of equal ones)
//   positive; `toward` is across x up.
// - Directions whose spreads are equal (relative to the largest, within kEqualSpread)
//   cannot be told apart by the atoms: within them the model's own axes decide, taken in
//   the order x, y, z. One atom, atoms all at one point, or a ball gives the front view;
//   atoms on a line lie across with up as near the model's y as the line allows; a flat,
//   round disc faces the viewer with its x across.
//
//   points (0,0,0), (4,0,0), (0,1,0), (4,1,0)  ->  across (1,0,0), up (0,1,0), toward (0,0,1)
//   points on the line x = y                   ->  across (0.707,0.707,0), up (-0.707,0.707,0)
#pragma once

#include <array>
#include <optional>

#include "scene/vector3.h"

namespace sg {

struct ViewAxes {
  Vector3 across{1, 0, 0};
  Vector3 up{0, 1, 0};
  Vector3 toward{0, 0, 1};
};

// The model's own axes: x right, y up, z toward the viewer.
constexpr ViewAxes kFrontView{};

// Running mean and co-moments of the atom centres.
struct CentreMoments {
  long long count = 0;
  Vector3 mean;
  // Sums of products of deviations from the mean: xx, yy, zz, xy, xz, yz.
  std::array<double, 6> comoments{};
};

void addCentre(CentreMoments& moments, const Vector3& centre);

// The eigenvalues (largest first) and unit eigenvectors of a symmetric 3x3 matrix given as
// xx, yy, zz, xy, xz, yz.
struct Eigen3 {
  std::array<double, 3> values{};
  std::array<Vector3, 3> vectors;
};
Eigen3 symmetricEigen(const std::array<double, 6>& matrix);

// Spreads within this fraction of the largest one count as equal.
constexpr double kEqualSpread = 1e-6;

ViewAxes orientView(const CentreMoments& moments);

// The view from `direction` (from the model toward the viewer, not the zero vector): up as
// near the model's y as it allows (its z when the direction is along y).
ViewAxes viewFrom(const Vector3& direction);

}  // namespace sg
