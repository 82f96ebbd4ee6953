// The rasteriser's kernels on the AVX2 path, in AVX2 intrinsics: the same
// work as the portable kernels' set-up, fill and planning, which GCC turns
// into slower code for these (measured in ./bench.sh: the drawing stage).
// This file has -mavx2, like avx2.cpp.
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

// 32 colour bytes from the low 16 bits of pixels 0..15 and 16..31. The
// packing interleaves the two halves' 8-byte quarters; the permutation puts
// them back in order.
__m256i colour_bytes(__m256i low, __m256i high) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8)),
                                  _MM_SHUFFLE(3, 1, 2, 0));
}

// The colours of pixels 0..15 (low) and 16..31 (high) of a span, low 16 bits.
inline void first_colours(uint32_t k, __m256i steps, __m256i& low, __m256i& high) {
  const __m256i pixel = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  low = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(k)), _mm256_mullo_epi16(pixel, steps));
  high = _mm256_add_epi16(low, _mm256_slli_epi16(steps, 4));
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

// fill_spans() 32 pixels at a time. Nearly every span is 1..32 pixels: one
// block, on the loop's straight path.
void fill_spans_intrinsics(uint8_t* frame, const Spans& s) {
  const uint32_t count = s.count;  // the frame's bytes may alias s
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t width = s.width[i];
    if (static_cast<uint32_t>(width - 1) < 32) {
      __m256i low, high;
      first_colours(s.colour[i], _mm256_set1_epi16(static_cast<int16_t>(s.step[i])), low, high);
      last_block(frame, s.offset[i], width, colour_bytes(low, high));
    } else if (width != 0) {
      fill_long_avx2(frame, s.offset[i], width, s.colour[i], s.step[i]);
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
    store8(s.offset + k, _mm256_add_epi32(line, left));
    store8(s.width + k, _mm256_and_si256(_mm256_sub_epi32(right, left), drawn));
    store8(s.colour + k, _mm256_add_epi32(kl, _mm256_mullo_epi32(_mm256_sub_epi32(left, xl), dk)));
    store8(s.step + k, dk);
    ax = _mm256_add_epi32(ax, step_ax), ak = _mm256_add_epi32(ak, step_ak);
    bx = _mm256_add_epi32(bx, step_bx), bk = _mm256_add_epi32(bk, step_bk);
    y = _mm256_add_epi32(y, eight);
  }
  s.count += rows;
}


namespace {

inline __m256i all8(int32_t v) { return _mm256_set1_epi32(v); }
inline __m256i low16(__m256i v) { return _mm256_and_si256(v, all8(0xFFFF)); }
inline __m256i select(__m256i when, __m256i yes, __m256i no) { return _mm256_blendv_epi8(no, yes, when); }

// row_steps() on eight lanes.
inline __m256i row_steps8(__m256i from, __m256i to) {
  const __m256i low = low16(_mm256_sub_epi32(to, from));
  return select(_mm256_cmpeq_epi32(low, _mm256_setzero_si256()), all8(0x10000), low);
}
// steps_to_bottom() and steps_to_top() on eight 16-bit rows.
inline __m256i steps_to_bottom8(__m256i v) {
  const __m256i on_or_above = _mm256_or_si256(_mm256_cmpgt_epi32(all8(200), v), _mm256_cmpgt_epi32(v, all8(32767)));
  return _mm256_and_si256(low16(_mm256_sub_epi32(all8(200), v)), on_or_above);
}
inline __m256i steps_to_top8(__m256i v) {
  return _mm256_and_si256(_mm256_sub_epi32(all8(0x10000), v), _mm256_cmpgt_epi32(v, all8(32767)));
}
// after() on eight lanes.
inline __m256i after8(__m256i x, __m256i dx, __m256i t) { return _mm256_add_epi32(x, _mm256_mullo_epi32(t, dx)); }

// One corner of eight triangles.
struct Corners8 {
  __m256i x, y, k;
};

// SORTUJ's exchange on eight lanes: where a is lower than b, they trade.
inline void exchange8(Corners8& a, Corners8& b) {
  const __m256i swap = _mm256_cmpgt_epi32(a.y, b.y);
  const Corners8 old_a = a;
  a = {select(swap, b.x, a.x), select(swap, b.y, a.y), select(swap, b.k, a.k)};
  b = {select(swap, old_a.x, b.x), select(swap, old_a.y, b.y), select(swap, old_a.k, b.k)};
}

// LICZPRZYROSTY's step for one edge, on eight lanes; rows of 0 give n.
inline __m256i edge_steps8(__m256i upper, __m256i lower, __m256i rows) {
  return quotients(_mm256_sub_epi32(_mm256_slli_epi32(lower, 8), _mm256_slli_epi32(upper, 8)),
                   _mm256_max_epi32(rows, all8(1)));
}

}  // namespace

// What GOURAUDSHADE works out before it sets up any span, for triangles
// first..first+7 at once: the corners sorted, the edges' steps, each part's
// rows on screen and its edges at the first of them.
void plan_eight_intrinsics(const Triangles& t, int first, Plans& p) {
  // Lanes past the list's end read as 0: a triangle of no rows.
  const __m256i in_list = _mm256_cmpgt_epi32(all8(t.count - first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const int f = first;
  Corners8 c1{_mm256_maskload_epi32(t.X1 + f, in_list), _mm256_maskload_epi32(t.Y1 + f, in_list),
              _mm256_maskload_epi32(t.K1 + f, in_list)};
  Corners8 c2{_mm256_maskload_epi32(t.X2 + f, in_list), _mm256_maskload_epi32(t.Y2 + f, in_list),
              _mm256_maskload_epi32(t.K2 + f, in_list)};
  Corners8 c3{_mm256_maskload_epi32(t.X3 + f, in_list), _mm256_maskload_epi32(t.Y3 + f, in_list),
              _mm256_maskload_epi32(t.K3 + f, in_list)};
  exchange8(c1, c3);
  exchange8(c2, c3);
  exchange8(c1, c2);
  const __m256i zero = _mm256_setzero_si256(), one = all8(1);
  // Rows 2^31 or more apart draw nothing (GOURAUDSHADE).
  const __m256i close = _mm256_cmpgt_epi32(_mm256_sub_epi32(c3.y, c1.y), all8(-1));
  const __m256i rows12 = _mm256_sub_epi32(c2.y, c1.y), rows13 = _mm256_sub_epi32(c3.y, c1.y);
  const __m256i rows23 = _mm256_sub_epi32(c3.y, c2.y);
  const __m256i dx12 = edge_steps8(c1.x, c2.x, rows12), dk12 = edge_steps8(c1.k, c2.k, rows12);
  const __m256i dx13 = edge_steps8(c1.x, c3.x, rows13), dk13 = edge_steps8(c1.k, c3.k, rows13);
  const __m256i dx23 = edge_steps8(c2.x, c3.x, rows23), dk23 = edge_steps8(c2.k, c3.k, rows23);
  const __m256i x1 = _mm256_slli_epi32(c1.x, 8), k1 = _mm256_slli_epi32(c1.k, 8);
  const __m256i x2 = _mm256_slli_epi32(c2.x, 8), k2 = _mm256_slli_epi32(c2.k, 8);
  // OBLICZENIA1, when Y2 != Y1.
  const __m256i upper = _mm256_andnot_si256(_mm256_cmpeq_epi32(rows12, zero), close);
  const __m256i n = row_steps8(c1.y, c2.y);
  const __m256i row1 = low16(_mm256_add_epi32(c1.y, one));
  const __m256i stop = _mm256_add_epi32(one, steps_to_bottom8(row1));
  const __m256i stopped = _mm256_cmpgt_epi32(n, stop);  // ran off the bottom: no lower part
  const __m256i steps_u = _mm256_and_si256(select(stopped, stop, n), upper);
  const __m256i first_u = _mm256_add_epi32(one, steps_to_top8(row1));
  store8(p.upper_rows, _mm256_and_si256(_mm256_max_epi32(_mm256_sub_epi32(steps_u, first_u), zero), upper));
  store8(p.upper_row, low16(_mm256_add_epi32(row1, _mm256_sub_epi32(first_u, one))));
  store8(p.upper_a.x, after8(x1, dx12, first_u)), store8(p.upper_a.k, after8(k1, dk12, first_u));
  store8(p.upper_b.x, after8(x1, dx13, first_u)), store8(p.upper_b.k, after8(k1, dk13, first_u));
  // OBLICZENIA2, when the upper part went on to Y2 and Y3 != Y2.
  const __m256i lower = _mm256_andnot_si256(_mm256_or_si256(_mm256_and_si256(stopped, upper),
                                                            _mm256_cmpeq_epi32(rows23, zero)),
                                            close);
  const __m256i row0 = low16(_mm256_add_epi32(c1.y, steps_u));
  const __m256i steps_l = _mm256_min_epi32(row_steps8(c2.y, c3.y), steps_to_bottom8(row0));
  const __m256i first_l = steps_to_top8(row0);
  store8(p.lower_rows, _mm256_and_si256(_mm256_max_epi32(_mm256_sub_epi32(steps_l, first_l), zero), lower));
  store8(p.lower_row, low16(_mm256_add_epi32(row0, first_l)));
  store8(p.lower_a.x, after8(x2, dx23, first_l)), store8(p.lower_a.k, after8(k2, dk23, first_l));
  const __m256i long_steps = _mm256_add_epi32(steps_u, first_l);
  store8(p.lower_b.x, after8(x1, dx13, long_steps)), store8(p.lower_b.k, after8(k1, dk13, long_steps));
  store8(p.dx12, dx12), store8(p.dk12, dk12), store8(p.dx13, dx13), store8(p.dk13, dk13);
  store8(p.dx23, dx23), store8(p.dk23, dk23);
}

}  // namespace velmic::avx2
#endif
