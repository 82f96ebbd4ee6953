// GOURAUD: scanline filling in 24.8 fixed point.
//
// Every wrap is spelled out: values are shifted, added and subtracted as
// uint32_t and narrowed back, rows and span ends are cut to 16 bits, so
// nothing overflows a signed type whatever the nine inputs are.
#include "proc/gouraud.h"

#include <utility>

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

int32_t negate(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }

// Signed division truncating toward zero; d is never 0. A negative divisor
// is made positive by negating both sides. That changes no quotient except
// where n is -2^31, which has no 32-bit negation and stays -2^31: the result
// is then that of the downward form, (lower - upper) / (lower row - upper
// row), so an edge has one slope whichever way it is taken and the order of
// the corners cannot change the picture. In particular -2^31 / -1, which
// has no 32-bit quotient, gives -2^31.
int32_t divide(int32_t n, int32_t d) {
  if (d < 0) {
    n = negate(n);
    d = negate(d);  // still negative only for -2^31, which cannot overflow
  }
  return n / d;
}

// A part's row steps: the low 16 bits of its row difference, 0 for 65536.
uint32_t row_steps(int32_t from, int32_t to) {
  const uint32_t low = (static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) & 0xFFFFu;
  return low == 0 ? 0x10000u : low;
}

// A span end: the signed 16-bit column floor(x / 256).
int16_t column(int32_t x) { return static_cast<int16_t>(x >> 8); }

int16_t next_row(int16_t y) { return static_cast<int16_t>(static_cast<uint16_t>(y) + 1u); }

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

void Gouraud::SORTUJ() {
  auto exchange = [](int32_t& xa, int32_t& ya, int32_t& ka, int32_t& xb, int32_t& yb, int32_t& kb) {
    if (ya <= yb) return;
    std::swap(xa, xb);
    std::swap(ya, yb);
    std::swap(ka, kb);
  };
  exchange(X1, Y1, K1, X3, Y3, K3);
  exchange(X2, Y2, K2, X3, Y3, K3);
  exchange(X1, Y1, K1, X2, Y2, K2);
}

// The long edge and edge 2-3 divide upper corner minus lower corner by the
// (negative) row difference in the same order.
void Gouraud::LICZPRZYROSTY() {
  if (Y2 != Y1) {
    const int32_t rows = wrap_sub(static_cast<uint32_t>(Y2), static_cast<uint32_t>(Y1));
    DX12 = divide(wrap_sub(fixed(X2), fixed(X1)), rows);
    DK12 = divide(wrap_sub(fixed(K2), fixed(K1)), rows);
  }
  if (Y1 != Y3) {
    const int32_t rows = wrap_sub(static_cast<uint32_t>(Y1), static_cast<uint32_t>(Y3));
    X12 = X13 = static_cast<int32_t>(fixed(X1));
    K12 = K13 = static_cast<int32_t>(fixed(K1));
    DX13 = divide(wrap_sub(fixed(X1), fixed(X3)), rows);
    DK13 = divide(wrap_sub(fixed(K1), fixed(K3)), rows);
  }
  if (Y2 != Y3) {
    const int32_t rows = wrap_sub(static_cast<uint32_t>(Y2), static_cast<uint32_t>(Y3));
    X23 = static_cast<int32_t>(fixed(X2));
    K23 = static_cast<int32_t>(fixed(K2));
    DX23 = divide(wrap_sub(fixed(X2), fixed(X3)), rows);
    DK23 = divide(wrap_sub(fixed(K2), fixed(K3)), rows);
  }
}

// Advances before it draws: row Y1 is the apex, where the span is empty.
bool Gouraud::OBLICZENIA1() {
  if (Y2 == Y1) return true;
  uint32_t n = row_steps(Y1, Y2);  // row steps left in this part
  for (;;) {
    X12 = wrap_add(X12, DX12);
    X13 = wrap_add(X13, DX13);
    K12 = wrap_add(K12, DK12);
    K13 = wrap_add(K13, DK13);
    YA = next_row(YA);
    if (--n == 0) return true;
    if (YA > LAST_ROW) return false;
    if (YA >= 0) POROWNAJ(X12, K12, X13, K13);
  }
}

// Draws before it advances, so row Y3 itself is never drawn. The long edge
// goes on from where the upper part left it.
void Gouraud::OBLICZENIA2() {
  if (Y3 == Y2) return;
  uint32_t m = row_steps(Y2, Y3);  // row steps left in this part
  do {
    if (YA > LAST_ROW) return;
    if (YA >= 0) POROWNAJ(X23, K23, X13, K13);
    X23 = wrap_add(X23, DX23);
    X13 = wrap_add(X13, DX13);
    K23 = wrap_add(K23, DK23);
    K13 = wrap_add(K13, DK13);
    YA = next_row(YA);
  } while (--m != 0);
}

void Gouraud::POROWNAJ(int32_t a, int32_t ka, int32_t b, int32_t kb) {
  int16_t xl = column(a);
  int16_t xr = column(b);
  if (xl == xr) return;
  if (xl > xr) {
    std::swap(xl, xr);
    std::swap(ka, kb);
  }
  if (xl >= RIGHT_END || xr <= 0) return;
  RESZTA(xl, xr, ka, kb);
}

void Gouraud::RESZTA(int16_t xl, int16_t xr, int32_t kl, int32_t kr) {
  // Over the unclipped width, 1..65535, so the quotient always exists.
  DK = wrap_sub(static_cast<uint32_t>(kr), static_cast<uint32_t>(kl)) / (xr - xl);
  if (xr > RIGHT_END) xr = RIGHT_END;
  if (xl < 0) {
    kl = static_cast<int32_t>(static_cast<uint32_t>(kl) + static_cast<uint32_t>(-xl) * static_cast<uint32_t>(DK));
    xl = 0;
  }
  const int row = YA * 256 + YA * 64;       // YA is 0..199 here
  uint8_t* const pixel = BUFOR + row + xl;  // the span's first byte
  const int width = xr - xl;                // 1..319 pixels
  const uint32_t step = static_cast<uint32_t>(DK);
  uint32_t k = static_cast<uint32_t>(kl);  // 24.8 colour of the current pixel
  for (int i = 0; i < width; ++i) {
    pixel[i] = static_cast<uint8_t>(k >> 8);
    k += step;
  }
}

}  // namespace velmic
