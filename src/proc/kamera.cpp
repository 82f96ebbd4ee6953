#include "proc/kamera.h"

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
  int i = 0;
  if (wide != nullptr) {
    const CameraBasis camera = basis();
    for (; i + 4 < n; i += 4) {  // at least one left for CAMERA
      const unsigned sure = wide->project_four(camera, src + i, dst + i);
      for (int k = i; k < i + 4; ++k) {
        if (sure >> (k - i) & 1) {
          XX = dst[k].x;
          YY = dst[k].y;
        } else {
          CAMERA(src[k], dst[k]);
        }
      }
    }
  }
  for (; i < n; ++i) CAMERA(src[i], dst[i]);
}

}  // namespace velmic
