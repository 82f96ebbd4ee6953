// GOURAUD: scanline filling in 24.8 fixed point.
//
// Every wrap is spelled out: values are shifted, added and subtracted as
// uint32_t and narrowed back, rows and span ends are cut to 16 bits, so
// nothing overflows a signed type whatever the nine inputs are.
//
// A triangle is drawn in two passes: both parts first find which of their
// rows are on screen and set up those rows' spans (ends, colour step,
// clipping) into a small table, then the table is filled. The set-up of a
// row needs only the edges' start values and the row's step count, so the
// wide kernels set rows up eight at a time; the table keeps the fill a
// short flat loop. With them a whole drawing pass (draw_all) also works out
// what comes before the spans, the corner sort, the edges' steps and the
// parts' rows, for eight triangles at a time.
#include "proc/gouraud.h"

#include <algorithm>
#include <array>

#include "wide/kernels.h"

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

// pixel[i] = bits 8..15 of k + i * step for i in 0..width-1.
void fill(uint8_t* pixel, int width, uint32_t k, uint32_t step) {
  for (int i = 0; i < width; ++i, k += step) pixel[i] = static_cast<uint8_t>(k >> 8);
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

// The plain loop is best left scalar: GCC's SSE2 version of it, without
// 32-bit multiplies, minimum, maximum or blends, takes longer.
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
    s.offset[k] = drawn ? y * 256 + y * 64 + left : 0;
    s.width[k] = drawn ? right - left : 0;
    s.colour[k] = kl + static_cast<uint32_t>(left - xl) * static_cast<uint32_t>(dk);  // carried to column 0
    s.step[k] = static_cast<uint32_t>(dk);
  }
}

void fill_spans(uint8_t* frame, const Spans& s) {
  for (uint32_t i = 0; i < s.count; ++i)
    if (s.width[i] != 0) fill(frame + s.offset[i], s.width[i], s.colour[i], s.step[i]);
}

void Gouraud::draw_all(const Triangles& t) {
  if (wide != nullptr) return wide->draw_triangles(t, BUFOR, spans_);
  for (int i = 0; i < t.count; ++i) {
    X1 = t.X1[i], Y1 = t.Y1[i], K1 = t.K1[i];
    X2 = t.X2[i], Y2 = t.Y2[i], K2 = t.K2[i];
    X3 = t.X3[i], Y3 = t.Y3[i], K3 = t.K3[i];
    GOURAUDSHADE();
  }
}

void Gouraud::POROWNAJ(int16_t row, uint32_t t0, uint32_t rows, const Edge& a, const Edge& b) {
  (wide != nullptr ? wide->set_up_spans : set_up_spans)(a, b, t0, row, rows, spans_);
}

void Gouraud::RESZTA() {
  (wide != nullptr ? wide->fill_spans : fill_spans)(BUFOR, spans_);
  for (uint32_t i = spans_.count; i-- > 0;)  // DK: the step of the last span drawn
    if (spans_.width[i] != 0) {
      DK = static_cast<int32_t>(spans_.step[i]);
      break;
    }
}

}  // namespace velmic
