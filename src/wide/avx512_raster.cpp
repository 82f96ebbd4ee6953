// The rasteriser's fill on the AVX-512 path, in intrinsics: a span of up to
// 32 pixels is one masked store, with no read of the bytes around it. (A
// 64-byte store a span of up to 64 measures a quarter slower in the drawing
// stage.) This file has the flags of avx512.cpp.
#include <cstdint>

#include "wide/avx512_raster.h"
#include "wide/kernels.h"

#if defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__BMI2__)
#include "wide/avx512_intrinsics.h"

namespace velmic::avx512 {

namespace {

constexpr int BLOCK = 32;  // pixels a store

// The low 16 bits of the colours of pixels 0..31 of a span.
__m512i first_block(uint32_t k, uint32_t step) {
  const __m512i pixel = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                         12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m512i steps = _mm512_set1_epi16(static_cast<int16_t>(step));
  return _mm512_add_epi16(_mm512_set1_epi16(static_cast<int16_t>(k)), _mm512_mullo_epi16(pixel, steps));
}

// Bits 8..15 of each 16-bit colour of a block, the first n (0..32) of them
// stored at `pixel`; the bytes past them are neither read nor written.
void store_first(uint8_t* pixel, uint32_t n, __m512i block) {
  _mm256_mask_storeu_epi8(pixel, _bzhi_u32(~0u, n), _mm512_cvtepi16_epi8(_mm512_srli_epi16(block, 8)));
}

// The first pixels of a span as its mask says, at most 32 of them.
void store_masked(uint8_t* pixel, uint32_t mask, __m512i block) {
  _mm256_mask_storeu_epi8(pixel, mask, _mm512_cvtepi16_epi8(_mm512_srli_epi16(block, 8)));
}

// A span of more than one block: whole blocks, then the rest.
void fill_long(uint8_t* pixel, uint32_t width, uint32_t k, uint32_t step) {
  const __m512i block_step = _mm512_set1_epi16(static_cast<int16_t>(step * BLOCK));
  __m512i block = first_block(k, step);
  for (; width > BLOCK; width -= BLOCK, pixel += BLOCK) {
    store_first(pixel, BLOCK, block);
    block = _mm512_add_epi16(block, block_step);
  }
  store_first(pixel, width, block);
}

}  // namespace

// fill_spans() a masked store a span; a row left alone stores nothing, at
// the frame's first byte.
void fill_spans_intrinsics(uint8_t* frame, const Spans& s) {
  const uint32_t count = s.count;  // the frame's bytes may alias s
  for (uint32_t i = 0; i < count; ++i) {
    const auto width = static_cast<uint32_t>(s.width[i]);
    uint8_t* pixel = frame + s.offset[i];
    if (width <= BLOCK)
      store_first(pixel, width, first_block(s.colour[i], s.step[i]));
    else
      fill_long(pixel, width, s.colour[i], s.step[i]);
  }
}

namespace {

// Span i of s, of more than one block, out of the fill's loop, which then
// keeps no span's values in registers for it.
[[gnu::noinline]] void fill_long_span(uint8_t* frame, const Spans& s, uint32_t i) {
  fill_long(frame + s.offset[i], static_cast<uint32_t>(s.width[i]), s.colour[i], s.step[i]);
}

}  // namespace

// As fill_spans_intrinsics, with each span's mask of its first pixels set
// up beside it: the fill is bound by its instructions a span, and this
// takes a span of up to 32 pixels in about 12.
void fill_planned_spans(uint8_t* frame, const Spans& s) {
  const uint32_t count = s.count;  // the frame's bytes may alias s
  for (uint32_t i = 0; i < count; ++i) {
    if (static_cast<uint32_t>(s.width[i]) <= BLOCK)
      store_masked(frame + s.offset[i], s.first_pixels[i], first_block(s.colour[i], s.step[i]));
    else
      fill_long_span(frame, s, i);
  }
}

namespace {

constexpr int LANES = 16;           // rows a group
constexpr int32_t RIGHT_END = 319;  // the last column a span may write; exclusive

__m512i all(int32_t v) { return _mm512_set1_epi32(v); }

// 256 v, wrapping: what 32-bit sums of v give, shifted 8 bits up.
int32_t times_256(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 8); }

// One edge's x and colour on a group's rows, and their steps over a group.
// x is kept 8 bits up (wrapping), as adding the shifted steps keeps it,
// so that its signed 16-bit column, bits 8..23 of x, is one shift away.
struct EdgeLanes {
  __m512i x, k, step_x, step_k;

  EdgeLanes(int32_t x0, int32_t k0, int32_t dx, int32_t dk) {
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    x = _mm512_add_epi32(all(times_256(x0)), _mm512_mullo_epi32(lane, all(times_256(dx))));
    k = _mm512_add_epi32(all(k0), _mm512_mullo_epi32(lane, all(dk)));
    step_x = all(times_256(static_cast<int32_t>(static_cast<uint32_t>(dx) * LANES)));
    step_k = all(static_cast<int32_t>(static_cast<uint32_t>(dk) * LANES));
  }
  void next() { x = _mm512_add_epi32(x, step_x), k = _mm512_add_epi32(k, step_k); }
};

// The signed 16-bit column of an x kept 8 bits up.
__m512i columns(__m512i x) { return _mm512_srai_epi32(x, 16); }

// n / d truncated where the float quotient is known to be exact (the
// kernels' small_quotients).
__m512i small_quotients(__m512i n, __m512i d) {
  return _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(n), _mm512_cvtepi32_ps(d)));
}

// n / d truncated, for 1 <= d < 2^31, as the kernels' quotients: in float
// when every |n| and d is below 2^24, else in double.
__m512i quotients(__m512i n, __m512i d) {
  const __m512i small = all((1 << 24) - 1);
  if (_mm512_cmpgt_epu32_mask(_mm512_add_epi32(n, small), _mm512_add_epi32(small, small)) == 0 &&
      _mm512_cmpgt_epu32_mask(d, small) == 0)
    return small_quotients(n, d);
  const __m256i low = _mm512_cvttpd_epi32(
      _mm512_div_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(n)), _mm512_cvtepi32_pd(_mm512_castsi512_si256(d))));
  const __m256i high = _mm512_cvttpd_epi32(_mm512_div_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(n, 1)),
                                                         _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(d, 1))));
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// The set-up's state for one triangle: each edge on the current group's
// rows, and the rows' places.
struct Rows {
  EdgeLanes upper, lower, long_edge;
  __m512i upper_left;  // the upper part's rows from each lane's row on
  __m512i line;        // the rows' first pixels

  Rows(const Plans& p, int i)
      : upper(p.upper.x[i], p.upper.k[i], p.upper.dx[i], p.upper.dk[i]),
        lower(p.lower.x[i], p.lower.k[i], p.lower.dx[i], p.lower.dk[i]),
        long_edge(p.long_edge.x[i], p.long_edge.k[i], p.long_edge.dx[i], p.long_edge.dk[i]) {
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    upper_left = _mm512_sub_epi32(all(p.upper_rows[i]), lane);
    line = _mm512_mullo_epi32(_mm512_add_epi32(all(p.row[i]), lane), all(320));
  }

  // The group's spans into s from index k on, then on to the next group;
  // SMALL as for the kernels' spans_of_rows.
  template <bool SMALL>
  void group(Spans& s, uint32_t k) {
    const __m512i zero = _mm512_setzero_si512(), right_end = all(RIGHT_END);
    const __mmask16 in_upper = _mm512_cmpgt_epi32_mask(upper_left, zero);
    const __m512i ax = _mm512_mask_blend_epi32(in_upper, lower.x, upper.x);
    const __m512i ak = _mm512_mask_blend_epi32(in_upper, lower.k, upper.k);
    const __m512i xa = columns(ax), xb = columns(long_edge.x);
    const __mmask16 a_left = _mm512_cmplt_epi32_mask(xa, xb);
    const __m512i xl = _mm512_min_epi32(xa, xb), xr = _mm512_max_epi32(xa, xb);  // 16-bit ends
    const __m512i kl = _mm512_mask_blend_epi32(a_left, long_edge.k, ak);
    const __m512i kr = _mm512_mask_blend_epi32(a_left, ak, long_edge.k);
    const __m512i width = _mm512_sub_epi32(xr, xl);  // unclipped, 0..65535
    const __m512i n = _mm512_sub_epi32(kr, kl), d = _mm512_max_epi32(width, all(1));
    const __m512i dk = SMALL ? small_quotients(n, d) : quotients(n, d);
    const __mmask16 drawn = _mm512_mask_cmpgt_epi32_mask(
        _mm512_mask_cmpgt_epi32_mask(_mm512_test_epi32_mask(width, width), right_end, xl), xr, zero);
    const __m512i left = _mm512_max_epi32(xl, zero), right = _mm512_min_epi32(xr, right_end);
    _mm512_storeu_si512(s.offset + k, _mm512_maskz_add_epi32(drawn, line, left));
    const __m512i width_drawn = _mm512_maskz_sub_epi32(drawn, right, left);
    _mm512_storeu_si512(s.width + k, width_drawn);
    // ~(~0 << width): no bits for 0, all 32 from 32 on (a shift of 32 or
    // more gives 0).
    _mm512_storeu_si512(s.first_pixels + k, _mm512_andnot_si512(_mm512_sllv_epi32(all(-1), width_drawn), all(-1)));
    _mm512_storeu_si512(s.colour + k, _mm512_add_epi32(kl, _mm512_mullo_epi32(_mm512_sub_epi32(left, xl), dk)));
    _mm512_storeu_si512(s.step + k, dk);
    upper.next(), lower.next(), long_edge.next();
    upper_left = _mm512_sub_epi32(upper_left, all(LANES));
    line = _mm512_add_epi32(line, all(320 * LANES));
  }
};

template <bool SMALL>
void set_up_rows(Rows& r, int32_t rows, Spans& s) {
  r.group<SMALL>(s, s.count);
  r.group<SMALL>(s, s.count + LANES);
  for (int32_t first = 2 * LANES; first < rows; first += LANES)
    r.group<SMALL>(s, s.count + static_cast<uint32_t>(first));
}

}  // namespace

// Two groups a triangle whatever its rows, as nearly every one has at most
// 32: a loop that ran one, two or three times would guess its end wrong
// for about every other triangle. The rows past the triangle's are dropped
// from the count (the table has room for them).
void set_up_plan_intrinsics(const Plans& p, int i, Spans& s) {
  const int32_t rows = p.rows[i];
  Rows r(p, i);
  if (p.small[i])
    set_up_rows<true>(r, rows, s);
  else
    set_up_rows<false>(r, rows, s);
  s.count += static_cast<uint32_t>(rows);
}

}  // namespace velmic::avx512
#endif
