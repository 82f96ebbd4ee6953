#include "proc/kamera.h"

#include <algorithm>

#include "fpu.h"

#include "wide/kernels.h"

namespace velmic {

using fpu::ext;

void Kamera::LICZWEKTORY(const std::array<PUNKT3D, 4>& p) {
  XE = p[1].x;
  YE = p[1].y;
  ZE = p[1].z;
  VX = fpu::store32(ext(p[0].x) - ext(XE));
  VY = fpu::store32(ext(p[0].y) - ext(YE));
  VZ = fpu::store32(ext(p[0].z) - ext(ZE));
  UX = fpu::store32(ext(p[2].x) - ext(p[0].x));
  UY = fpu::store32(ext(p[2].y) - ext(p[0].y));
  UZ = fpu::store32(ext(p[2].z) - ext(p[0].z));
  WX = fpu::store32(ext(p[3].x) - ext(p[0].x));
  WY = fpu::store32(ext(p[3].y) - ext(p[0].y));
  WZ = fpu::store32(ext(p[3].z) - ext(p[0].z));
}

}  // namespace velmic

namespace velmic {

void Kamera::CAMERA(const PUNKT3D& src, PUNKT2D& dst) {
  // Everything is read before dst, which may overlay src, is written.
  const fpu::ext dx = fpu::ext(src.x) - XE, dy = fpu::ext(src.y) - YE, dz = fpu::ext(src.z) - ZE;
  X = fpu::store32(dx);
  Y = fpu::store32(dy);
  Z = fpu::store32(dz);
  // The depth uses the differences as they were before the float32 store.
  const fpu::ext d = dx * VX + dy * VY + dz * VZ;
  if (!(d > 0)) {  // on or behind the eye plane, or NaN
    dst = PUNKT2D{BEHIND_EYE, BEHIND_EYE};
    return;
  }
  const fpu::ext a = fpu::ext(X) * UX + fpu::ext(Y) * UY + fpu::ext(Z) * UZ;
  const fpu::ext b = fpu::ext(X) * WX + fpu::ext(Y) * WY + fpu::ext(Z) * WZ;
  YY = fpu::to_int32(b / (d * W) * SY + YRESPOL);
  XX = fpu::to_int32(a / (d * U) * SX + XRESPOL);
  dst = PUNKT2D{XX, YY};
}

CameraBasis Kamera::basis() const {
  return CameraBasis{XE, YE, ZE, VX, VY, VZ, UX, UY, UZ, WX, WY, WZ, U, W, SX, SY, XRESPOL, YRESPOL};
}

void Kamera::project_all(const PUNKT3D* src, PUNKT2D* dst, int n) {
  if (wide == nullptr || n == 0) {
    for (int i = 0; i < n; ++i) CAMERA(src[i], dst[i]);
    return;
  }
  const CameraBasis camera = basis();
  for (int first = 0; first < n; first += VERTEX_LANES) {
    const int count = std::min(VERTEX_LANES, n - first);
    const PUNKT3D* from = src + first;
    PUNKT2D* to = dst + first;
    PUNKT3D last_from[VERTEX_LANES];  // a last group filled up with its last point
    PUNKT2D last_to[VERTEX_LANES];
    if (count < VERTEX_LANES) {
      for (int k = 0; k < VERTEX_LANES; ++k) last_from[k] = from[std::min(k, count - 1)];
      from = last_from, to = last_to;
    }
    const unsigned all = (1u << count) - 1;
    const unsigned sure = wide->project_eight(camera, from, to) & all;
    if (sure == all) {  // nearly always: XX, YY as the last point leaves them
      XX = to[count - 1].x;
      YY = to[count - 1].y;
    } else {
      for (int k = 0; k < count; ++k) {
        if (sure >> k & 1) {
          XX = to[k].x;
          YY = to[k].y;
        } else {
          CAMERA(from[k], to[k]);
        }
      }
    }
    if (to == last_to) std::copy_n(last_to, count, dst + first);
  }
  // X, Y, Z as CAMERA of the last point leaves them: a float32 difference
  // rounded once is the extended difference stored.
  const PUNKT3D& last = src[n - 1];
  X = last.x - XE, Y = last.y - YE, Z = last.z - ZE;
}

}  // namespace velmic
