// GOURAUD: scanline filling in 24.8 fixed point.
//
// Every wrap is spelled out: values are shifted, added and subtracted as
// uint32_t and narrowed back, rows and span ends are cut to 16 bits, so
// nothing overflows a signed type whatever the nine inputs are.
//
// A triangle is drawn in two passes: both parts first find which of their
// rows are on screen and set up those rows' spans (ends, colour step,
// clipping) into a small table, then the table is filled. The set-up of a
// row needs only the edges' start values and the row's step count, so rows
// are set up eight at a time; the table keeps the fill a short flat loop.
// A whole drawing pass (draw_all) also works out what comes before the
// spans, the corner sort, the edges' steps and the parts' rows, for eight
// triangles at a time.
#include "proc/gouraud.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "cpu.h"

namespace velmic {
namespace {

// The last column a span may write; the right end is exclusive.
constexpr int16_t RIGHT_END = 319;

// Into 24.8: a shift of 8 bits to the left within 32 bits.
uint32_t fixed(int32_t v) { return static_cast<uint32_t>(v) << 8; }

int32_t wrap_sub(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// Division by the small divisors a frame is made of (span widths, row
// counts) as a multiplication: for every 32-bit n and 2 <= d < 2^32,
// n / d == (n * M) >> 64 with M = floor((2^64 - 1) / d) + 1.
constexpr uint32_t RECIPROCALS = 1024;  // divisors 2..1023 have one

constexpr std::array<uint64_t, RECIPROCALS> make_reciprocals() {
  std::array<uint64_t, RECIPROCALS> m{};
  for (uint32_t d = 2; d < RECIPROCALS; ++d) m[d] = UINT64_MAX / d + 1;
  return m;
}
constexpr std::array<uint64_t, RECIPROCALS> RECIPROCAL = make_reciprocals();

uint32_t divide_unsigned(uint32_t n, uint32_t d) {
  if (d - 2 < RECIPROCALS - 2)
    return static_cast<uint32_t>((static_cast<unsigned __int128>(RECIPROCAL[d]) * n) >> 64);
  if (d == 1) return n;
  return n / d;
}

// n / d truncating toward zero for 0 < d < 2^31: the magnitude divided,
// the sign put back.
int32_t divide_by_positive(int32_t n, uint32_t d) {
  const uint32_t sign = n < 0 ? ~0u : 0u;  // all ones for a negative n
  const uint32_t magnitude = (static_cast<uint32_t>(n) ^ sign) - sign;
  return static_cast<int32_t>((divide_unsigned(magnitude, d) ^ sign) - sign);
}

// A part's row steps: the low 16 bits of its row difference, 0 for 65536.
uint32_t row_steps(int32_t from, int32_t to) {
  const uint32_t low = (static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) & 0xFFFFu;
  return low == 0 ? 0x10000u : low;
}

// A span end: the signed 16-bit column floor(x / 256).
int16_t column(int32_t x) { return static_cast<int16_t>(x >> 8); }

// From offset 32 - n on, 32 bytes whose first n are all ones.
constexpr uint8_t FIRST_BYTES[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

#if defined(__SSE2__)
// Writes the bytes of `colours` where `inside` is all ones and keeps the
// others as they were.
[[gnu::always_inline]] inline void merge16(uint8_t* pixel, __m128i colours, __m128i inside) {
  const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
  const __m128i merged = _mm_or_si128(_mm_and_si128(inside, colours), _mm_andnot_si128(inside, old));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), merged);
}
#endif

// pixel[i] = bits 8..15 of k + i * step for i in 0..width-1 (width >= 1).
// Bits 8..15 of a sum depend only on the low 16 bits of its terms, so the
// colours are formed sixteen at a time in 16-bit lanes. A span of up to 32
// pixels (nearly all of them) is two blocks written whole, keeping the
// bytes past its end as they were, with no branch on its width; a longer
// one is written block by block up to a last such block. Where too few
// bytes are left before `end` the last block goes byte by byte.
[[gnu::always_inline]] inline void fill(uint8_t* pixel, int width, uint32_t k, uint32_t step, const uint8_t* end) {
#if defined(__SSE2__)
  const __m128i steps = _mm_set1_epi16(static_cast<int16_t>(step));
  // Colours of the block's pixels 0..7 and 8..15, low 16 bits.
  __m128i low = _mm_add_epi16(_mm_set1_epi16(static_cast<int16_t>(k)),
                              _mm_mullo_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), steps));
  __m128i high = _mm_add_epi16(low, _mm_slli_epi16(steps, 3));
  const __m128i block_step = _mm_slli_epi16(steps, 4);  // 16 pixels on
  auto bytes = [&] { return _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)); };
  auto next_block = [&] {
    low = _mm_add_epi16(low, block_step);
    high = _mm_add_epi16(high, block_step);
  };
  for (; width > 32; width -= 16, pixel += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), bytes());
    next_block();
  }
  if (end - pixel >= 32) {
    const uint8_t* inside = FIRST_BYTES + 32 - width;  // width is 1..32 here
    merge16(pixel, bytes(), _mm_loadu_si128(reinterpret_cast<const __m128i*>(inside)));
    next_block();
    merge16(pixel + 16, bytes(), _mm_loadu_si128(reinterpret_cast<const __m128i*>(inside + 16)));
    return;
  }
  alignas(16) uint8_t last[32];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), bytes());
  next_block();
  _mm_store_si128(reinterpret_cast<__m128i*>(last + 16), bytes());
  for (int i = 0; i < width; ++i) pixel[i] = last[i];
#else
  (void)end;
  for (int i = 0; i < width; ++i) {
    pixel[i] = static_cast<uint8_t>(k >> 8);
    k += step;
  }
#endif
}

// A span's colour step: n / width truncated, width 1..65535. For any 32-bit
// n and 1 <= d < 2^31 a double holds both exactly, and its rounded quotient
// is within 2^-22 / d of the true one, while a true quotient that is not an
// integer is at least 1 / d from every integer: truncating the double gives
// the integer quotient, -2^31 / 1 included. Four lanes of it take one
// instruction, where the integer division has no SIMD form.
int32_t span_step(uint32_t n, int32_t width) {
  return static_cast<int32_t>(static_cast<double>(static_cast<int32_t>(n)) / static_cast<double>(width));
}

// Where a part's rows meet the screen. From a 16-bit row v on, row by row:
// the steps to the first row past the bottom (200..32767 as a signed row),
// where a part stops, and the steps to row 0, where drawing starts. Rows
// wrap from 32767 to -32768, so a part that starts below the screen stops
// at once and one that starts above it climbs through every negative row.
uint32_t steps_to_bottom(uint16_t v) { return v >= 200 && v <= 32767 ? 0 : static_cast<uint16_t>(200 - v); }
uint32_t steps_to_top(uint16_t v) { return v >= 32768 ? 0x10000u - v : 0; }

// An edge's value after t row steps, as t additions of dx give it.
int32_t after(int32_t x, int32_t dx, uint32_t t) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) + t * static_cast<uint32_t>(dx));
}

}  // namespace

void Gouraud::GOURAUDSHADE() {
  SORTUJ();
  // Rows 2^31 or more apart do not fit a 32-bit difference: every step
  // derived from it would have the wrong sign and magnitude. Such a triangle
  // draws nothing, so that no triangle's colours leave its corners' range.
  if (static_cast<uint32_t>(Y3) - static_cast<uint32_t>(Y1) >= 0x80000000u) return;
  LICZPRZYROSTY();
  YA = static_cast<int16_t>(Y1);
  spans_.count = 0;
  if (OBLICZENIA1()) OBLICZENIA2();
  RESZTA();
}

// Branch-free: which corner is higher is anybody's guess from one triangle
// to the next, and a mispredicted exchange costs more than three selects.
void Gouraud::SORTUJ() {
  struct Corner {
    int32_t x, y, k;
  };
  auto exchange = [](Corner& a, Corner& b) {
    const uint32_t swap = 0u - static_cast<uint32_t>(a.y > b.y);  // all ones to exchange
    auto exchange_if = [swap](int32_t& u, int32_t& v) {
      const int32_t flip = static_cast<int32_t>((static_cast<uint32_t>(u) ^ static_cast<uint32_t>(v)) & swap);
      u ^= flip;
      v ^= flip;
    };
    exchange_if(a.x, b.x);
    exchange_if(a.y, b.y);
    exchange_if(a.k, b.k);
  };
  Corner c1{X1, Y1, K1}, c2{X2, Y2, K2}, c3{X3, Y3, K3};
  exchange(c1, c3);
  exchange(c2, c3);
  exchange(c1, c2);
  X1 = c1.x, Y1 = c1.y, K1 = c1.k;
  X2 = c2.x, Y2 = c2.y, K2 = c2.k;
  X3 = c3.x, Y3 = c3.y, K3 = c3.k;
}

// Every edge divides lower corner minus upper corner by lower row minus upper
// row, 1..2^31 - 1 once the corners are sorted and the rows proved close
// enough. Taken the other way round, upper minus lower over a negative row
// count, both sides negated give the same quotient except for a difference
// of -2^31, whose negation wraps to itself: the downward form gives every
// edge one slope whichever way it is taken, so the corners' order cannot
// change the picture, and -2^31 over -1, which has no 32-bit quotient, gives
// -2^31 / 1.
void Gouraud::LICZPRZYROSTY() {
  auto step = [](int32_t upper, int32_t lower, uint32_t rows) {
    return divide_by_positive(wrap_sub(fixed(lower), fixed(upper)), rows);
  };
  if (Y2 != Y1) {
    const uint32_t rows = static_cast<uint32_t>(Y2) - static_cast<uint32_t>(Y1);
    DX12 = step(X1, X2, rows);
    DK12 = step(K1, K2, rows);
  }
  if (Y1 != Y3) {
    const uint32_t rows = static_cast<uint32_t>(Y3) - static_cast<uint32_t>(Y1);
    X12 = X13 = static_cast<int32_t>(fixed(X1));
    K12 = K13 = static_cast<int32_t>(fixed(K1));
    DX13 = step(X1, X3, rows);
    DK13 = step(K1, K3, rows);
  }
  if (Y2 != Y3) {
    const uint32_t rows = static_cast<uint32_t>(Y3) - static_cast<uint32_t>(Y2);
    X23 = static_cast<int32_t>(fixed(X2));
    K23 = static_cast<int32_t>(fixed(K2));
    DX23 = step(X2, X3, rows);
    DK23 = step(K2, K3, rows);
  }
}

// Upper part: advances before it draws, row Y1 is the apex, where the span
// is empty. It takes row_steps(Y1, Y2) steps unless a row past the bottom
// comes first, and then there is no lower part.
bool Gouraud::OBLICZENIA1() {
  if (Y2 == Y1) return true;
  const uint32_t n = row_steps(Y1, Y2);
  const uint16_t row1 = static_cast<uint16_t>(static_cast<uint32_t>(Y1) + 1u);  // the row of step 1
  const uint32_t stop = 1 + steps_to_bottom(row1);
  const bool lower_part = stop >= n;
  const uint32_t steps = lower_part ? n : stop;
  const uint32_t first = 1 + steps_to_top(row1);  // the first step drawn
  if (first < steps) POROWNAJ(static_cast<int16_t>(row1 + (first - 1)), first, steps - first,
                              Edge{X12, K12, DX12, DK12}, Edge{X13, K13, DX13, DK13});
  X12 = after(X12, DX12, steps), K12 = after(K12, DK12, steps);
  X13 = after(X13, DX13, steps), K13 = after(K13, DK13, steps);
  YA = static_cast<int16_t>(static_cast<uint32_t>(Y1) + steps);
  return lower_part;
}

// Lower part: draws before it advances, so row Y3 itself is never drawn.
// The long edge goes on from where the upper part left it.
void Gouraud::OBLICZENIA2() {
  if (Y3 == Y2) return;
  const uint32_t m = row_steps(Y2, Y3);
  const uint16_t row0 = static_cast<uint16_t>(YA);
  const uint32_t steps = std::min(m, steps_to_bottom(row0));
  const uint32_t first = steps_to_top(row0);
  if (first < steps) POROWNAJ(static_cast<int16_t>(row0 + first), first, steps - first,
                              Edge{X23, K23, DX23, DK23}, Edge{X13, K13, DX13, DK13});
  X23 = after(X23, DX23, steps), K23 = after(K23, DK23, steps);
  X13 = after(X13, DX13, steps), K13 = after(K13, DK13, steps);
  YA = static_cast<int16_t>(static_cast<uint32_t>(row0) + steps);
}

// Without AVX2 this loop is best left scalar: GCC's SSE2 version of it,
// without 32-bit multiplies, minimum, maximum or blends, takes longer.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void set_up_spans(const Edge& a, const Edge& b, uint32_t t0, int16_t row, uint32_t rows, Spans& s) {
  for (uint32_t i = 0; i < rows; ++i) {
    const uint32_t t = t0 + i;
    const int32_t xa = column(after(a.x, a.dx, t)), xb = column(after(b.x, b.dx, t));
    const uint32_t ka = static_cast<uint32_t>(after(a.k, a.dk, t)), kb = static_cast<uint32_t>(after(b.k, b.dk, t));
    const bool a_left = xa < xb;
    const int32_t xl = a_left ? xa : xb, xr = a_left ? xb : xa;  // 16-bit ends
    const uint32_t kl = a_left ? ka : kb, kr = a_left ? kb : ka;
    const int32_t width = xr - xl;  // unclipped, 0..65535
    const int32_t dk = span_step(kr - kl, width > 0 ? width : 1);
    const bool drawn = width != 0 && xl < RIGHT_END && xr > 0;
    const int32_t left = xl < 0 ? 0 : xl, right = xr > RIGHT_END ? RIGHT_END : xr;
    const int32_t y = row + static_cast<int32_t>(i);
    const uint32_t k = s.count++;
    s.offset[k] = y * 256 + y * 64 + left;
    s.width[k] = drawn ? right - left : 0;
    s.colour[k] = kl + static_cast<uint32_t>(left - xl) * static_cast<uint32_t>(dk);  // carried to column 0
    s.step[k] = static_cast<uint32_t>(dk);
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define AVX2 __attribute__((target("avx2")))

namespace {

// An edge value on eight rows t..t+7.
AVX2 __m256i on_rows(__m256i t, int32_t v, int32_t d) {
  return _mm256_add_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(t, _mm256_set1_epi32(d)));
}

// An edge's step over eight rows.
AVX2 __m256i eight_steps(int32_t d) { return _mm256_set1_epi32(static_cast<int32_t>(8u * static_cast<uint32_t>(d))); }

// The signed 16-bit column of a 24.8 value: bits 8..23.
AVX2 __m256i columns(__m256i x) { return _mm256_srai_epi32(_mm256_slli_epi32(x, 8), 16); }

// n / d truncated on eight lanes, for 1 <= d < 2^31: exact, as span_step
// explains.
AVX2 __m128i quotients4(__m128i n, __m128i d) {
  return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(n), _mm256_cvtepi32_pd(d)));
}
AVX2 __m256i quotients(__m256i n, __m256i d) {
  return _mm256_set_m128i(quotients4(_mm256_extracti128_si256(n, 1), _mm256_extracti128_si256(d, 1)),
                          quotients4(_mm256_castsi256_si128(n), _mm256_castsi256_si128(d)));
}

AVX2 void store8(int32_t* to, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v); }
AVX2 void store8(uint32_t* to, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v); }

// 32 colour bytes from the low 16 bits of pixels 0..15 and 16..31. The
// packing interleaves the two halves' 8-byte quarters; the permutation puts
// them back in order.
AVX2 __m256i colour_bytes(__m256i low, __m256i high) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8)),
                                  _MM_SHUFFLE(3, 1, 2, 0));
}

// The colours of pixels 0..15 (low) and 16..31 (high) of a span, low 16 bits.
AVX2 inline void first_colours(uint32_t k, __m256i steps, __m256i& low, __m256i& high) {
  const __m256i pixel = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  low = _mm256_add_epi16(_mm256_set1_epi16(static_cast<int16_t>(k)), _mm256_mullo_epi16(pixel, steps));
  high = _mm256_add_epi16(low, _mm256_slli_epi16(steps, 4));
}

// The last block of a span: its first `width` (1..32) bytes at `offset`,
// the bytes after them as they were. A whole 32-byte block is read and
// written back unless it would run past the frame's end.
AVX2 inline void last_block(uint8_t* frame, int32_t offset, int32_t width, __m256i colours) {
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
AVX2 void fill_long_avx2(uint8_t* frame, int32_t offset, int32_t width, uint32_t k, uint32_t step) {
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
AVX2 void fill_spans_avx2(uint8_t* frame, const Spans& s) {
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
AVX2 void set_up_spans_avx2(const Edge& a, const Edge& b, uint32_t t0, int16_t row, uint32_t rows, Spans& s) {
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
#endif

void fill_spans(uint8_t* frame, const Spans& s) {
  for (uint32_t i = 0; i < s.count; ++i)
    if (s.width[i] != 0) fill(frame + s.offset[i], s.width[i], s.colour[i], s.step[i], frame + SCREEN_BYTES);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

AVX2 inline __m256i all8(int32_t v) { return _mm256_set1_epi32(v); }
AVX2 inline __m256i low16(__m256i v) { return _mm256_and_si256(v, all8(0xFFFF)); }
AVX2 inline __m256i select(__m256i when, __m256i yes, __m256i no) { return _mm256_blendv_epi8(no, yes, when); }

// row_steps() on eight lanes.
AVX2 inline __m256i row_steps8(__m256i from, __m256i to) {
  const __m256i low = low16(_mm256_sub_epi32(to, from));
  return select(_mm256_cmpeq_epi32(low, _mm256_setzero_si256()), all8(0x10000), low);
}
// steps_to_bottom() and steps_to_top() on eight 16-bit rows.
AVX2 inline __m256i steps_to_bottom8(__m256i v) {
  const __m256i on_or_above = _mm256_or_si256(_mm256_cmpgt_epi32(all8(200), v), _mm256_cmpgt_epi32(v, all8(32767)));
  return _mm256_and_si256(low16(_mm256_sub_epi32(all8(200), v)), on_or_above);
}
AVX2 inline __m256i steps_to_top8(__m256i v) {
  return _mm256_and_si256(_mm256_sub_epi32(all8(0x10000), v), _mm256_cmpgt_epi32(v, all8(32767)));
}
// after() on eight lanes.
AVX2 inline __m256i after8(__m256i x, __m256i dx, __m256i t) { return _mm256_add_epi32(x, _mm256_mullo_epi32(t, dx)); }

// One corner of eight triangles.
struct Corners8 {
  __m256i x, y, k;
};

// SORTUJ's exchange on eight lanes: where a is lower than b, they trade.
AVX2 inline void exchange8(Corners8& a, Corners8& b) {
  const __m256i swap = _mm256_cmpgt_epi32(a.y, b.y);
  const Corners8 old_a = a;
  a = {select(swap, b.x, a.x), select(swap, b.y, a.y), select(swap, b.k, a.k)};
  b = {select(swap, old_a.x, b.x), select(swap, old_a.y, b.y), select(swap, old_a.k, b.k)};
}

// LICZPRZYROSTY's step for one edge, on eight lanes; rows of 0 give n.
AVX2 inline __m256i edge_steps8(__m256i upper, __m256i lower, __m256i rows) {
  return quotients(_mm256_sub_epi32(_mm256_slli_epi32(lower, 8), _mm256_slli_epi32(upper, 8)),
                   _mm256_max_epi32(rows, all8(1)));
}

}  // namespace

// What GOURAUDSHADE works out before it sets up any span, for triangles
// first..first+7 at once: the corners sorted, the edges' steps, each part's
// rows on screen and its edges at the first of them.
AVX2 void Gouraud::plan_eight(const Triangles& t, int first, Plans& p) {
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

AVX2 void Gouraud::draw_all_avx2(const Triangles& t) {
  for (int first = 0; first < t.count; first += 8) {
    Plans p;
    plan_eight(t, first, p);
    const int in_group = std::min(8, t.count - first);
    for (int i = 0; i < in_group; ++i) {
      Spans& s = spans_;
      s.count = 0;
      if (p.upper_rows[i] > 0)
        set_up_spans_avx2(Edge{p.upper_a.x[i], p.upper_a.k[i], p.dx12[i], p.dk12[i]},
                          Edge{p.upper_b.x[i], p.upper_b.k[i], p.dx13[i], p.dk13[i]}, 0,
                          static_cast<int16_t>(p.upper_row[i]), static_cast<uint32_t>(p.upper_rows[i]), s);
      if (p.lower_rows[i] > 0)
        set_up_spans_avx2(Edge{p.lower_a.x[i], p.lower_a.k[i], p.dx23[i], p.dk23[i]},
                          Edge{p.lower_b.x[i], p.lower_b.k[i], p.dx13[i], p.dk13[i]}, 0,
                          static_cast<int16_t>(p.lower_row[i]), static_cast<uint32_t>(p.lower_rows[i]), s);
      fill_spans_avx2(BUFOR, s);
    }
  }
}
#endif

void Gouraud::draw_all(const Triangles& t) {
#if defined(__x86_64__) || defined(__i386__)
  if (HAS_AVX2) return draw_all_avx2(t);
#endif
  for (int i = 0; i < t.count; ++i) {
    X1 = t.X1[i], Y1 = t.Y1[i], K1 = t.K1[i];
    X2 = t.X2[i], Y2 = t.Y2[i], K2 = t.K2[i];
    X3 = t.X3[i], Y3 = t.Y3[i], K3 = t.K3[i];
    GOURAUDSHADE();
  }
}

void Gouraud::POROWNAJ(int16_t row, uint32_t t0, uint32_t rows, const Edge& a, const Edge& b) {
#if defined(__x86_64__) || defined(__i386__)
  if (HAS_AVX2) return set_up_spans_avx2(a, b, t0, row, rows, spans_);
#endif
  set_up_spans(a, b, t0, row, rows, spans_);
}

void Gouraud::RESZTA() {
#if defined(__x86_64__) || defined(__i386__)
  if (HAS_AVX2)
    fill_spans_avx2(BUFOR, spans_);
  else
#endif
    fill_spans(BUFOR, spans_);
  for (uint32_t i = spans_.count; i-- > 0;)  // DK: the step of the last span drawn
    if (spans_.width[i] != 0) {
      DK = static_cast<int32_t>(spans_.step[i]);
      break;
    }
}

}  // namespace velmic
