// A point or direction in the model's own coordinates (angstrom), and the few operations
// that the view and the framing need. Only +, -, * and / and the square root are used:
// those are correctly rounded, so every machine places the camera at the same bits.
#pragma once

#include <cmath>

namespace sg {

struct Vector3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(const Vector3& a, const Vector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator*(double s, const Vector3& v) { return {s * v.x, s * v.y, s * v.z}; }

inline double dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double norm(const Vector3& v) { return std::sqrt(dot(v, v)); }

// v scaled to length 1; v must not be the zero vector.
inline Vector3 unit(const Vector3& v) { return (1.0 / norm(v)) * v; }

}  // namespace sg
