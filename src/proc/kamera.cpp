#include "proc/kamera.h"

#include <cmath>

#include "fpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) || defined(__i386__)
namespace {

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256d broadcast(float v) { return _mm256_set1_pd(v); }
AVX2 inline __m256d widen(const float* lanes) { return _mm256_cvtps_pd(_mm_load_ps(lanes)); }
AVX2 inline __m256d magnitude(__m256d v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
// (a x + b y) + c z, as CAMERA sums it, and the same of the magnitudes.
AVX2 inline __m256d dot(__m256d x, __m256d y, __m256d z, float a, float b, float c) {
  return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, broadcast(a)), _mm256_mul_pd(y, broadcast(b))),
                       _mm256_mul_pd(z, broadcast(c)));
}
AVX2 inline __m256d dot_of_magnitudes(__m256d x, __m256d y, __m256d z, float a, float b, float c) {
  return dot(magnitude(x), magnitude(y), magnitude(z), std::abs(a), std::abs(b), std::abs(c));
}

// One screen coordinate: round(n / (d * axis) * scale + centre), with n's
// magnitude sum n_sum and d's relative error bound d_error. Every double
// operation is off by at most 2^-53 of its result and the differences are
// at most 2^-53 off, so the double value is within
//   2^-50 * (|t| * (1 + d_error) + n_sum * |scale / (d * axis)| + |v|)
// of the exact one, t being the quotient times the scale and v the sum; the
// 80-bit value is 2^11 times nearer. Both round to the same integer when v
// lies farther than 2^-48 times that inside its integer's half-unit.
// The quotient is formed as n * (1 / d) * (scale / axis), each factor in
// double: three more roundings, well inside the bound.
AVX2 inline __m256d coordinate(__m256d n, __m256d n_sum, __m256d reciprocal_d, __m256d d_error, float axis,
                               float scale, float centre, __m256d& sure) {
  const __m256d per_unit = _mm256_mul_pd(reciprocal_d, _mm256_set1_pd(static_cast<double>(scale) / axis));
  const __m256d t = _mm256_mul_pd(n, per_unit);
  const __m256d v = _mm256_add_pd(t, broadcast(centre));
  const __m256d bound = _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(magnitude(t), _mm256_add_pd(broadcast(1.0f), d_error)),
                    _mm256_mul_pd(n_sum, magnitude(per_unit))),
      magnitude(v));
  const __m256d e = _mm256_mul_pd(bound, _mm256_set1_pd(0x1p-48));
  const __m256d nearest = _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256d inside =
      _mm256_cmp_pd(magnitude(_mm256_sub_pd(v, nearest)), _mm256_sub_pd(_mm256_set1_pd(0.5), e), _CMP_LT_OQ);
  const __m256d in_range = _mm256_cmp_pd(magnitude(v), _mm256_set1_pd(0x1p30), _CMP_LT_OQ);
  sure = _mm256_and_pd(sure, _mm256_and_pd(inside, in_range));
  return nearest;
}

}  // namespace

AVX2 unsigned Kamera::project_four_avx2(const PUNKT3D* src, PUNKT2D* dst) const {
  // The differences from the eye; as float32 they are X, Y, Z (a float32
  // difference rounded once is the 80-bit difference stored).
  alignas(16) float xs[4], ys[4], zs[4];
  alignas(16) float fx[4], fy[4], fz[4];
  for (int i = 0; i < 4; ++i) {
    xs[i] = src[i].x, ys[i] = src[i].y, zs[i] = src[i].z;
    fx[i] = src[i].x - XE, fy[i] = src[i].y - YE, fz[i] = src[i].z - ZE;
  }
  const __m256d dx = _mm256_sub_pd(widen(xs), broadcast(XE));  // the depth's unrounded differences
  const __m256d dy = _mm256_sub_pd(widen(ys), broadcast(YE));
  const __m256d dz = _mm256_sub_pd(widen(zs), broadcast(ZE));
  const __m256d d = dot(dx, dy, dz, VX, VY, VZ);
  const __m256d d_sum = dot_of_magnitudes(dx, dy, dz, VX, VY, VZ);
  // d's error is under 2^-51 * d_sum; in front for sure when d exceeds
  // 2^-48 * d_sum, and then its relative error is at most d_sum / d * 2^-51.
  __m256d sure = _mm256_cmp_pd(d, _mm256_mul_pd(d_sum, _mm256_set1_pd(0x1p-48)), _CMP_GT_OQ);
  const __m256d reciprocal_d = _mm256_div_pd(_mm256_set1_pd(1.0), d);
  const __m256d d_error = _mm256_mul_pd(d_sum, reciprocal_d);
  const __m256d x = widen(fx), y = widen(fy), z = widen(fz);
  const __m256d a = dot(x, y, z, UX, UY, UZ), a_sum = dot_of_magnitudes(x, y, z, UX, UY, UZ);
  const __m256d b = dot(x, y, z, WX, WY, WZ), b_sum = dot_of_magnitudes(x, y, z, WX, WY, WZ);
  const __m256d yy = coordinate(b, b_sum, reciprocal_d, d_error, W, SY, YRESPOL, sure);
  const __m256d xx = coordinate(a, a_sum, reciprocal_d, d_error, U, SX, XRESPOL, sure);
  alignas(16) int32_t xi[4], yi[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(xi), _mm256_cvtpd_epi32(_mm256_and_pd(xx, sure)));
  _mm_store_si128(reinterpret_cast<__m128i*>(yi), _mm256_cvtpd_epi32(_mm256_and_pd(yy, sure)));
  const auto mask = static_cast<unsigned>(_mm256_movemask_pd(sure));
  for (int i = 0; i < 4; ++i)
    if (mask >> i & 1) dst[i] = PUNKT2D{xi[i], yi[i]};
  return mask;
}
#endif

}  // namespace velmic
