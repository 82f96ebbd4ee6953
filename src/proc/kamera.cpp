#include "proc/kamera.h"

#include "fpu.h"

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
