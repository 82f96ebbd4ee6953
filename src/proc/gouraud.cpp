// GOURAUD: scanline filling in 24.8 fixed point.
//
// Every wrap is spelled out: values are shifted, added and subtracted as
// uint32_t and narrowed back, rows and span ends are cut to 16 bits, so
// nothing overflows a signed type whatever the nine inputs are.
//
// The parts keep the edges in locals while they run and store them back
// when they end: the frame is written through byte pointers, which may alias
// anything, and the members would otherwise be reloaded after every span.
#include "proc/gouraud.h"

#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmic {
namespace {

// The last column a span may write; the right end is exclusive.
constexpr int16_t RIGHT_END = 319;
constexpr int16_t LAST_ROW = 199;

// Into 24.8: a shift of 8 bits to the left within 32 bits.
uint32_t fixed(int32_t v) { return static_cast<uint32_t>(v) << 8; }

int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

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

int16_t next_row(int16_t y) { return static_cast<int16_t>(static_cast<uint16_t>(y) + 1u); }

// One edge as a part steps it: x and colour on the current row, and their
// steps per row.
struct Edge {
  int32_t x, k, dx, dk;
  void step() {
    x = wrap_add(x, dx);
    k = wrap_add(k, dk);
  }
};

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

}  // namespace

void Gouraud::GOURAUDSHADE() {
  SORTUJ();
  // Rows 2^31 or more apart do not fit a 32-bit difference: every step
  // derived from it would have the wrong sign and magnitude. Such a triangle
  // draws nothing, so that no triangle's colours leave its corners' range.
  if (static_cast<uint32_t>(Y3) - static_cast<uint32_t>(Y1) >= 0x80000000u) return;
  LICZPRZYROSTY();
  YA = static_cast<int16_t>(Y1);
  if (OBLICZENIA1()) OBLICZENIA2();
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

// The span code is inlined into both parts' row loops, so that what does
// not change from row to row is set up once.
// The ends are ordered with selects rather than a branch: the short edge
// is on the left in about half the triangles.
[[gnu::always_inline]] inline void Gouraud::POROWNAJ(int16_t ya, int32_t a, int32_t ka, int32_t b, int32_t kb) {
  const int16_t xa = column(a), xb = column(b);
  if (xa == xb) return;
  const bool a_left = xa < xb;
  const int16_t xl = a_left ? xa : xb, xr = a_left ? xb : xa;
  const int32_t kl = a_left ? ka : kb, kr = a_left ? kb : ka;
  if (xl >= RIGHT_END || xr <= 0) return;
  RESZTA(ya, xl, xr, kl, kr);
}

[[gnu::always_inline]] inline void Gouraud::RESZTA(int16_t ya, int16_t xl, int16_t xr, int32_t kl, int32_t kr) {
  // Over the unclipped width, 1..65535, so the quotient always exists.
  const int32_t dk = divide_by_positive(wrap_sub(static_cast<uint32_t>(kr), static_cast<uint32_t>(kl)),
                                        static_cast<uint32_t>(xr - xl));
  DK = dk;
  if (xr > RIGHT_END) xr = RIGHT_END;
  if (xl < 0) {
    kl = static_cast<int32_t>(static_cast<uint32_t>(kl) + static_cast<uint32_t>(-xl) * static_cast<uint32_t>(dk));
    xl = 0;
  }
  const int row = ya * 256 + ya * 64;  // ya is 0..199 here
  fill(BUFOR + row + xl, xr - xl, static_cast<uint32_t>(kl), static_cast<uint32_t>(dk), BUFOR + SCREEN_BYTES);
}

// Advances before it draws: row Y1 is the apex, where the span is empty.
bool Gouraud::OBLICZENIA1() {
  if (Y2 == Y1) return true;
  uint32_t n = row_steps(Y1, Y2);  // row steps left in this part
  Edge shorter{X12, K12, DX12, DK12}, longer{X13, K13, DX13, DK13};
  int16_t ya = YA;  // the current row
  bool lower_part = true;
  for (;;) {
    shorter.step();
    longer.step();
    ya = next_row(ya);
    if (--n == 0) break;
    if (ya > LAST_ROW) {
      lower_part = false;
      break;
    }
    if (ya >= 0) POROWNAJ(ya, shorter.x, shorter.k, longer.x, longer.k);
  }
  X12 = shorter.x, K12 = shorter.k;
  X13 = longer.x, K13 = longer.k;
  YA = ya;
  return lower_part;
}

// Draws before it advances, so row Y3 itself is never drawn. The long edge
// goes on from where the upper part left it.
void Gouraud::OBLICZENIA2() {
  if (Y3 == Y2) return;
  uint32_t m = row_steps(Y2, Y3);  // row steps left in this part
  Edge shorter{X23, K23, DX23, DK23}, longer{X13, K13, DX13, DK13};
  int16_t ya = YA;  // the current row
  do {
    if (ya > LAST_ROW) break;
    if (ya >= 0) POROWNAJ(ya, shorter.x, shorter.k, longer.x, longer.k);
    shorter.step();
    longer.step();
    ya = next_row(ya);
  } while (--m != 0);
  X23 = shorter.x, K23 = shorter.k;
  X13 = longer.x, K13 = longer.k;
  YA = ya;
}

}  // namespace velmic
