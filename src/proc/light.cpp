#include "proc/light.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__) || defined(__i386__)
// The same sums, square roots and quotient in double, with number / (|s| |n|)
// formed once. Each operation's relative error is at most 2^-53, so the
// double value is within about 2^-50 * (|v| + D * q) of the exact one, where
// D = |nx sx| + |nz sz| + |ny sy| bounds the cancellation in the dot product
// and q = number / (|s| |n|); the 80-bit value is 2^11 times nearer still.
// A lane is sure when it lies farther than e = 2^-48 * (|v| + D * q) inside
// its nearest integer's half-unit: then both round to that integer.
namespace {

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256d widen(const float (&lanes)[4]) { return _mm256_cvtps_pd(_mm_loadu_ps(lanes)); }
AVX2 inline __m256d magnitude(__m256d v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
AVX2 inline __m256d sum3(__m256d a, __m256d b, __m256d c) { return _mm256_add_pd(_mm256_add_pd(a, b), c); }
AVX2 inline __m256d square(__m256d v) { return _mm256_mul_pd(v, v); }

}  // namespace

AVX2 unsigned rounded_colours_avx2(const float (&s)[3][4], const float (&n)[3][4], int32_t (&rounded)[4]) {
  const __m256d sx = widen(s[0]), sy = widen(s[1]), sz = widen(s[2]);
  const __m256d nx = widen(n[0]), ny = widen(n[1]), nz = widen(n[2]);
  const __m256d length_s = _mm256_sqrt_pd(sum3(square(sx), square(sz), square(sy)));
  const __m256d length_n = _mm256_sqrt_pd(sum3(square(nx), square(ny), square(nz)));
  const __m256d xs = _mm256_mul_pd(nx, sx), zs = _mm256_mul_pd(nz, sz), ys = _mm256_mul_pd(ny, sy);
  const __m256d q = _mm256_div_pd(_mm256_set1_pd(Light::NUMBER), _mm256_mul_pd(length_s, length_n));
  const __m256d v = _mm256_mul_pd(sum3(xs, zs, ys), q);
  const __m256d d = sum3(magnitude(xs), magnitude(zs), magnitude(ys));
  const __m256d e = _mm256_mul_pd(_mm256_add_pd(magnitude(v), _mm256_mul_pd(d, q)), _mm256_set1_pd(0x1p-48));
  const __m256d nearest = _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  // Comparisons with a NaN are false, so a 0/0 is never sure.
  const __m256d inside =
      _mm256_cmp_pd(magnitude(_mm256_sub_pd(v, nearest)), _mm256_sub_pd(_mm256_set1_pd(0.5), e), _CMP_LT_OQ);
  const __m256d sure = _mm256_and_pd(inside, _mm256_cmp_pd(magnitude(v), _mm256_set1_pd(0x1p30), _CMP_LT_OQ));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rounded), _mm256_cvtpd_epi32(_mm256_and_pd(nearest, sure)));
  return static_cast<unsigned>(_mm256_movemask_pd(sure));
}
#endif

}  // namespace velmic
