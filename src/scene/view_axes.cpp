#include "scene/view_axes.h"

#include <algorithm>
#include <cmath>

namespace sg {

namespace {

// A projection shorter than this (of a unit vector) counts as none: the axis lies along
// the direction it was to be made perpendicular to.
constexpr double kLostAxis = 1e-6;

// Jacobi sweeps: each one squares the off-diagonal part's size, so a 3x3 matrix is
// diagonal to the last bit in well under ten; the limit only guards against a loop.
constexpr int kMaxSweeps = 50;

// v with its largest component positive (the first of equal magnitudes decides).
Vector3 withPositiveLead(const Vector3& v) {
  double lead = v.x;
  if (std::abs(v.y) > std::abs(lead)) lead = v.y;
  if (std::abs(v.z) > std::abs(lead)) lead = v.z;
  return lead < 0 ? -1.0 * v : v;
}

// The part of `v` perpendicular to the unit vector `n`, made unit; nullopt when v lies
// along n.
std::optional<Vector3> perpendicular(const Vector3& v, const Vector3& n) {
  const Vector3 rest = v - dot(v, n) * n;
  if (norm(rest) < kLostAxis) return std::nullopt;
  return unit(rest);
}

// The first of the candidates that does not lie along n, made perpendicular to it. Of two
// distinct model axes at least one does not lie along a unit vector.
Vector3 firstPerpendicular(const Vector3& n, const Vector3& first, const Vector3& second) {
  if (const std::optional<Vector3> p = perpendicular(first, n)) return *p;
  return *perpendicular(second, n);
}

}  // namespace

void addCentre(CentreMoments& m, const Vector3& centre) {
  ++m.count;
  const Vector3 before = centre - m.mean;
  m.mean = m.mean + (1.0 / static_cast<double>(m.count)) * before;
  const Vector3 after = centre - m.mean;
  // Welford: the co-moment grows by the deviation from the old mean times the deviation
  // from the new one.
  m.comoments[0] += before.x * after.x;
  m.comoments[1] += before.y * after.y;
  m.comoments[2] += before.z * after.z;
  m.comoments[3] += before.x * after.y;
  m.comoments[4] += before.x * after.z;
  m.comoments[5] += before.y * after.z;
}

Eigen3 symmetricEigen(const std::array<double, 6>& matrix) {
  double a[3][3] = {{matrix[0], matrix[3], matrix[4]},
                    {matrix[3], matrix[1], matrix[5]},
                    {matrix[4], matrix[5], matrix[2]}};
  double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    if (a[0][1] == 0 && a[0][2] == 0 && a[1][2] == 0) break;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0) continue;
        // The rotation in the (p, q) plane that zeroes a[p][q]: t = tan of its angle, the
        // smaller root of t^2 + 2 theta t - 1 = 0, so the rotation is at most 45 degrees.
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t =
            std::abs(theta) > 1e150
                ? 1 / (2 * theta)
                : (theta < 0 ? -1.0 : 1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1);
        const double s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p];
          const double akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k];
          const double aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        // Exactly zero, as the rotation makes it up to rounding.
        a[p][q] = 0;
        a[q][p] = 0;
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p];
          const double vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
  // Largest first; equal values keep the order of the model's axes.
  std::array<int, 3> order{0, 1, 2};
  std::stable_sort(order.begin(), order.end(), [&a](int i, int j) { return a[i][i] > a[j][j]; });
  Eigen3 result;
  for (int k = 0; k < 3; ++k) {
    const int i = order[static_cast<std::size_t>(k)];
    result.values[static_cast<std::size_t>(k)] = a[i][i];
    result.vectors[static_cast<std::size_t>(k)] = unit(Vector3{v[0][i], v[1][i], v[2][i]});
  }
  return result;
}

ViewAxes orientView(const CentreMoments& moments) {
  if (moments.count < 2) return kFrontView;
  const Eigen3 eigen = symmetricEigen(moments.comoments);
  const double largest = eigen.values[0];
  if (!(largest > 0) || !std::isfinite(largest)) return kFrontView;
  const bool firstTwoEqual = eigen.values[0] - eigen.values[1] <= kEqualSpread * largest;
  const bool lastTwoEqual = eigen.values[1] - eigen.values[2] <= kEqualSpread * largest;
  const Vector3 x{1, 0, 0};
  const Vector3 y{0, 1, 0};
  const Vector3 z{0, 0, 1};
  ViewAxes view;
  if (firstTwoEqual && lastTwoEqual) return kFrontView;
  if (lastTwoEqual) {
    // A line, or a cigar: it lies across; up as near y as it allows.
    view.across = withPositiveLead(eigen.vectors[0]);
    view.up = firstPerpendicular(view.across, y, z);
    view.toward = cross(view.across, view.up);
  } else if (firstTwoEqual) {
    // A round disc: it faces the viewer, x as near across as it allows.
    view.toward = withPositiveLead(eigen.vectors[2]);
    view.across = firstPerpendicular(view.toward, x, y);
    view.up = cross(view.toward, view.across);
  } else {
    view.across = withPositiveLead(eigen.vectors[0]);
    view.up = withPositiveLead(eigen.vectors[1]);
    view.toward = cross(view.across, view.up);
  }
  return view;
}

ViewAxes viewFrom(const Vector3& direction) {
  ViewAxes view;
  view.toward = unit(direction);
  // Seen from above or below, up is the far side's z, so that x stays to the right.
  const Vector3 beyond{0, 0, view.toward.y > 0 ? -1.0 : 1.0};
  view.up = firstPerpendicular(view.toward, Vector3{0, 1, 0}, beyond);
  view.across = cross(view.up, view.toward);
  return view;
}

}  // namespace sg
