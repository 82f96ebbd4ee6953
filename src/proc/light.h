// LIGHT: the diffuse intensity at one vertex.
#pragma once

#include <cstdint>

#include "fpu.h"

namespace velmic {

struct Kernels;

class Light {
 public:
  // 255 times the cosine between the normal and the direction to the light,
  // in extended precision, not yet rounded.
  fpu::ext LICZKOLOR() const;

  float SXP = 0, SYP = 0, SZP = 0;  // from the vertex to the light
  float NXP = 0, NYP = 0, NZP = 0;  // the vertex normal
  static constexpr int16_t NUMBER = 255;  // the brightest colour index

  const Kernels* wide = nullptr;  // the path's kernels for KOLORY; none: the plain way
};

}  // namespace velmic
