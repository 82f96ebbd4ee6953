// KAMERA: the camera basis and the perspective projection of one point.
#pragma once

#include <array>
#include <cstdint>

#include "types.h"

namespace velmic {

struct CameraBasis;
struct Kernels;

class Kamera {
 public:
  // Builds the eye and the three axes from the four camera points.
  void LICZWEKTORY(const std::array<PUNKT3D, 4>& points);
  // Projects src to dst; dst may be the same storage as src (the light is
  // projected in place). Sets X, Y, Z; sets XX, YY only for a visible point.
  void CAMERA(const PUNKT3D& src, PUNKT2D& dst);
  // CAMERA of src[0..n) into dst[0..n), one point after another, leaving
  // the members as the last CAMERA leaves them. With wide kernels, eight
  // points at a time go in double precision where that is sure to give
  // CAMERA's pixels; CAMERA itself takes any other point.
  void project_all(const PUNKT3D* src, PUNKT2D* dst, int n);
  // What the wide projection reads.
  CameraBasis basis() const;

  const Kernels* wide = nullptr;  // the path's kernels; none: the plain way

  // Look-at point, eye, ends of the horizontal and vertical half-axes.
  static constexpr std::array<PUNKT3D, 4> PUNKTYKAMERY{{
      {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -2.0f}, {0.4f, 0.0f, -1.0f}, {0.0f, 0.4f, -1.0f}}};

  float XE = 0, YE = 0, ZE = 0;  // the eye
  float VX = 0, VY = 0, VZ = 0;  // view vector
  float UX = 0, UY = 0, UZ = 0;  // horizontal axis
  float WX = 0, WY = 0, WZ = 0;  // vertical axis

  static constexpr float U = 0.4f, W = 0.4f;  // the axes' lengths
  static constexpr float XRESPOL = 160.0f, YRESPOL = 100.0f;  // picture centre
  static constexpr float SX = 400.0f, SY = 250.0f;            // scales

  float X = 0, Y = 0, Z = 0;  // the last projected point, relative to the eye
  int32_t XX = 0, YY = 0;     // screen position of the last visible point
};

}  // namespace velmic
