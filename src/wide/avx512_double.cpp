// The AVX-512 path's kernels in double, the wide kernels' source built once
// more in 64-byte vectors (the build gives this file the flags of
// avx512.cpp): eight doubles an instruction, where the 32-byte build has
// four. The kernels in integers stay in avx512.cpp.
#include <cstdint>
#include <cstring>
#include <utility>

#include "wide/kernels.h"

#if defined(__AVX512F__) && defined(__AVX512DQ__)
#define VELMIC_VECTOR_BYTES 64
namespace velmic::avx512 {
namespace zmm {
#include "wide/kernels.inc"
}  // namespace zmm

unsigned rounded_colours_zmm(const PUNKT3D* points, const PUNKT3D* normals, const float (&light)[3],
                             int32_t (&rounded)[VERTEX_LANES]) {
  return zmm::rounded_colours(points, normals, light, rounded);
}
unsigned project_eight_zmm(const CameraBasis& camera, const PUNKT3D* src, PUNKT2D* dst) {
  return zmm::project_eight(camera, src, dst);
}
int turn_three_zmm(PUNKT3D* points, int n, const double (&c)[3], const double (&s)[3], uint16_t* unsure) {
  return zmm::turn_three(points, n, c, s, unsure);
}
}  // namespace velmic::avx512
#endif
