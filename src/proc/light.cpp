#include "proc/light.h"

namespace velmic {

// The grouping is part of the result: another order can move a value next to
// a half-integer to the other side of it.
fpu::ext Light::LICZKOLOR() const {
  using fpu::ext;
  const ext sx = SXP, sy = SYP, sz = SZP, nx = NXP, ny = NYP, nz = NZP;
  const ext length_s = fpu::sqrt((sx * sx + sz * sz) + sy * sy);
  const ext dot = (nx * sx + nz * sz) + ny * sy;
  const ext length_n = fpu::sqrt(nx * nx + (ny * ny + nz * nz));
  return dot / (length_s * length_n) * ext(NUMBER);
}

}  // namespace velmic
