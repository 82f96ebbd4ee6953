// The rasteriser's kernels on the AVX2 path, in AVX2 intrinsics: the same
// work as the portable kernels' set-up and fill, which GCC turns into slower
// code for these (measured in ./bench.sh: the drawing stage). This file has
// -mavx2, like avx2.cpp.
#include <cstdint>

#include "wide/avx2_raster.h"
#include "wide/kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace velmic::avx2 {

namespace {

constexpr int16_t RIGHT_END = 319;  // the last column a span may write; exclusive




// An edge value on eight rows t..t+7.
__m256i on_rows(__m256i t, int32_t v, int32_t d) {
  return _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(t, _mm256_set1_epi32(d)));
}

// An edge's step over eight rows.
__m256i eight_steps(int32_t d) { return _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(d))); }

// The signed 16-bit column of a 24.8 value: bits 8..23.
__m256i columns(__m256i x) { return _mm256_srai_epi32(_mm256_slli_epi32(x, 8), 16); }

// n / d truncated on eight lanes, for 1 <= d < 2^31: exact, as span_step
// explains.
__m128i quotients4(__m128i n, __m128i d) {
  return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(n), _mm256_cvtepi32_pd(d)));
}
__m256i quotients(__m256i n, __m256i d) {
  return _mm256_set_m128i(quotients4(_mm256_extracti128_si256(n, 1), _mm256_extracti128_si256(d, 1)),
                          quotients4(_mm256_castsi256_si128(n), _mm256_castsi256_si128(d)));
}

void store8(int32_t* to, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v); }
void store8(uint32_t* to, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v); }

// 32 colour bytes from the low 16 bits of the colours of a block's pixels
// 0..7 and 16..23 (low) and 8..15 and 24..31 (high): the packing takes the
// two 128-bit halves apart, so in this order it leaves the bytes in theirs.
__m256i colour_bytes(__m256i low, __m256i high) {
  return _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
}

// The colours of a span's first block, low 16 bits, in that order.
inline void first_colours(uint32_t k, __m256i steps, __m256i& low, __m256i& high) {
  const __m256i pixel = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
  low = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(k)), _mm256_mullo_epi16(pixel, steps));
  high = _mm256_add_epi16(low, _mm256_slli_epi16(steps, 3));
}

// The last block of a span: its first `width` (1..32) bytes at `offset`,
// the bytes after them as they were. A whole 32-byte block is read and
// written back unless it would run past the frame's end.
inline void last_block(uint8_t* frame, int32_t offset, int32_t width, __m256i colours) {
  uint8_t* pixel = frame + offset;
  if (offset <= SCREEN_BYTES - 32) {
    const __m256i inside = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(FIRST_BYTES + 32 - width));
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixel), _mm256_blendv_epi8(old, colours, inside));
    return;
  }
  alignas(32) uint8_t last[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(last), colours);
  for (int i = 0; i < width; ++i) pixel[i] = last[i];
}

// A span of more than 32 pixels: whole blocks of 32, then the last one.
void fill_long_avx2(uint8_t* frame, int32_t offset, int32_t width, uint32_t k, uint32_t step) {
  const __m256i steps = _mm256_set1_epi16(static_cast<int16_t>(step));
  const __m256i block_step = _mm256_slli_epi16(steps, 5);  // 32 pixels on
  __m256i low, high;
  first_colours(k, steps, low, high);
  for (; width > 32; width -= 32, offset += 32) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(frame + offset), colour_bytes(low, high));
    low = _mm256_add_epi16(low, block_step);
    high = _mm256_add_epi16(high, block_step);
  }
  last_block(frame, offset, width, colour_bytes(low, high));
}

}  // namespace

// fill_spans() 32 pixels at a time. Nearly every span is 1..32 pixels and
// ends a block or more before the frame's end: one block read, blended and
// written back, on the loop's straight path.
void fill_spans_intrinsics(uint8_t* frame, const Spans& s) {
  const uint32_t count = s.count;  // the frame's bytes may alias s
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t width = s.width[i], offset = s.offset[i];
    if (static_cast<uint32_t>(width - 1) < 32 && offset <= SCREEN_BYTES - 32) {
      __m256i low, high;
      first_colours(s.colour[i], _mm256_set1_epi16(static_cast<int16_t>(s.step[i])), low, high);
      uint8_t* pixel = frame + offset;
      const __m256i inside = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(FIRST_BYTES + 32 - width));
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixel));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixel), _mm256_blendv_epi8(old, colour_bytes(low, high), inside));
    } else if (width != 0) {
      fill_long_avx2(frame, offset, width, s.colour[i], s.step[i]);
    }
  }
}

// set_up_spans eight rows at a time; the rows past the last in its group
// are set up too, and then dropped from the count.
void set_up_spans_intrinsics(const Edge& a, const Edge& b, uint32_t t0, int16_t row, uint32_t rows, Spans& s) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i t = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(t0)), lane);
  __m256i ax = on_rows(t, a.x, a.dx), ak = on_rows(t, a.k, a.dk);  // edge a on the group's rows
  __m256i bx = on_rows(t, b.x, b.dx), bk = on_rows(t, b.k, b.dk);  // edge b
  __m256i y = _mm256_add_epi32(_mm256_set1_epi32(row), lane);     // the group's rows
  const __m256i step_ax = eight_steps(a.dx), step_ak = eight_steps(a.dk);
  const __m256i step_bx = eight_steps(b.dx), step_bk = eight_steps(b.dk);
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), eight = _mm256_set1_epi32(8);
  const __m256i right_end = _mm256_set1_epi32(RIGHT_END);
  for (uint32_t i = 0; i < rows; i += 8) {
    const __m256i xa = columns(ax), xb = columns(bx);
    const __m256i a_left = _mm256_cmpgt_epi32(xb, xa);
    const __m256i xl = _mm256_min_epi32(xa, xb), xr = _mm256_max_epi32(xa, xb);
    const __m256i kl = _mm256_blendv_epi8(bk, ak, a_left), kr = _mm256_blendv_epi8(ak, bk, a_left);
    const __m256i width = _mm256_sub_epi32(xr, xl);
    const __m256i dk = quotients(_mm256_sub_epi32(kr, kl), _mm256_max_epi32(width, one));
    const __m256i drawn = _mm256_andnot_si256(
        _mm256_cmpeq_epi32(width, zero),
        _mm256_and_si256(_mm256_cmpgt_epi32(right_end, xl), _mm256_cmpgt_epi32(xr, zero)));
    const __m256i left = _mm256_max_epi32(xl, zero), right = _mm256_min_epi32(xr, right_end);
    const __m256i line = _mm256_add_epi32(_mm256_slli_epi32(y, 8), _mm256_slli_epi32(y, 6));
    const uint32_t k = s.count + i;
    store8(s.offset + k, _mm256_and_si256(_mm256_add_epi32(line, left), drawn));
    store8(s.width + k, _mm256_and_si256(_mm256_sub_epi32(right, left), drawn));
    store8(s.colour + k, _mm256_add_epi32(kl, _mm256_mullo_epi32(_mm256_sub_epi32(left, xl), dk)));
    store8(s.step + k, dk);
    ax = _mm256_add_epi32(ax, step_ax), ak = _mm256_add_epi32(ak, step_ak);
    bx = _mm256_add_epi32(bx, step_bx), bk = _mm256_add_epi32(bk, step_bk);
    y = _mm256_add_epi32(y, eight);
  }
  s.count += rows;
}


}  // namespace velmic::avx2
#endif
