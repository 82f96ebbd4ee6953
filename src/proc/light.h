// LIGHT: the diffuse intensity at one vertex.
#pragma once

#include <cstdint>

#include "fpu.h"

namespace velmic {

class Light {
 public:
  // 255 times the cosine between the normal and the direction to the light,
  // in extended precision, not yet rounded.
  fpu::ext LICZKOLOR() const;

  float SXP = 0, SYP = 0, SZP = 0;  // from the vertex to the light
  float NXP = 0, NYP = 0, NZP = 0;  // the vertex normal
  static constexpr int16_t NUMBER = 255;  // the brightest colour index
};

// Four vertices' LICZKOLOR, rounded to the nearest integer, in double
// precision: lane i's inputs are s[0..2][i] (SXP, SYP, SZP) and n[0..2][i]
// (NXP, NYP, NZP). Returns a bit for each lane whose `rounded` is sure to be
// fpu::to_int32 of the 80-bit value; the other lanes (a value too near a
// half-integer, a 0/0, a value out of range) are for the 80-bit way.
#if defined(__x86_64__) || defined(__i386__)
unsigned rounded_colours_avx2(const float (&s)[3][4], const float (&n)[3][4], int32_t (&rounded)[4]);
#endif

}  // namespace velmic
