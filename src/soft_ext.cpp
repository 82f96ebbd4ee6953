// Sine and cosine the way FSINCOS gets them: the angle is reduced exactly
// against the x87's own 66-bit pi, not the true one, and the sine and cosine
// of what is left are then rounded once to the 64-bit significand. Angles of
// many turns are where the two pis part: the light's angle grows with every
// key press.
#include <array>

#include "soft_ext.h"

namespace velmic::fpu {

namespace {

using u128 = unsigned __int128;

// The x87's pi: 66 bits, 3.243F6A8885A308D3h, held as PI_66 * 2^-64. So
// PI_66 is pi/2 in units of 2^-65.
constexpr u128 PI_66 = static_cast<u128>(0x3) << 64 | 0x243F6A8885A308D3u;
constexpr u128 TWO_PI_66 = PI_66 << 2;  // 2 pi in units of 2^-65

// Fixed point with 127 fraction bits: ONE is 1.
constexpr u128 ONE = static_cast<u128>(1) << 127;

u128 multiply_fixed(u128 a, u128 b) {  // (a * b) >> 127, for a, b <= ONE
  const auto a1 = static_cast<uint64_t>(a >> 64), a0 = static_cast<uint64_t>(a);
  const auto b1 = static_cast<uint64_t>(b >> 64), b0 = static_cast<uint64_t>(b);
  const u128 low = product(a0, b0), cross1 = product(a0, b1);
  const u128 cross2 = product(a1, b0), high = product(a1, b1);
  const u128 middle = (low >> 64) + static_cast<uint64_t>(cross1) + static_cast<uint64_t>(cross2);
  const u128 top = high + (cross1 >> 64) + (cross2 >> 64) + (middle >> 64);  // bits 128..255
  const auto bit127 = static_cast<uint64_t>(middle) >> 63;
  return top << 1 | bit127;
}

// The Taylor series in Horner's form, 1 - x^2/(k(k+1)) (1 - x^2/((k+2)(k+3)) (...)),
// to the term in x^32: past it, under 2^-125 for |x| <= pi/4.
constexpr int TERMS = 16;
struct Reciprocals {
  std::array<u128, TERMS + 1> sine{}, cosine{};  // 1 / ((2n)(2n+1)), 1 / ((2n-1)(2n))
};
constexpr Reciprocals make_reciprocals() {
  Reciprocals r;
  for (int n = 1; n <= TERMS; ++n) {
    r.sine[n] = ONE / static_cast<u128>((2 * n) * (2 * n + 1));
    r.cosine[n] = ONE / static_cast<u128>((2 * n - 1) * (2 * n));
  }
  return r;
}
constexpr Reciprocals RECIPROCALS = make_reciprocals();

u128 series(u128 square, const std::array<u128, TERMS + 1>& reciprocal) {
  u128 sum = ONE;
  for (int n = TERMS; n >= 1; --n) sum = ONE - multiply_fixed(multiply_fixed(square, sum), reciprocal[n]);
  return sum;
}

}  // namespace

void SoftExt::sincos(SoftExt& s, SoftExt& c) const {
  if (is_special()) {
    s = c = is_nan() ? quiet(*this) : default_nan();
    return;
  }
  if (m_ == 0) {
    s = *this;
    c = SoftExt(1);
    return;
  }
  int32_t e;
  const uint64_t m = normalized(*this, e);
  const int32_t power = e - BIAS;  // of the leading bit
  if (power >= 63) {
    s = c = default_nan();
    return;
  }
  if (power < -32) {  // x^3/6 and x^2/2 are under half a unit of x and of 1
    s = *this;
    c = SoftExt(1);
    return;
  }
  // |x| = q pi/2 + y exactly, with |y| <= pi/4 of the 66-bit pi; y in
  // units of 2^-128 as `reduced`.
  unsigned quadrant = 0;
  bool y_negative = false;
  u128 reduced;
  if (power >= -1) {
    // |x| * 2^65 is an integer; its remainder modulo 2 pi, a few bits at a time.
    u128 rest = m;
    for (int shift = power - 63 + 65; shift > 0;) {
      const int step = shift < 59 ? shift : 59;
      rest = (rest << step) % TWO_PI_66;
      shift -= step;
    }
    quadrant = static_cast<unsigned>(rest / PI_66);
    rest -= quadrant * PI_66;
    if (rest << 1 > PI_66) {
      rest = PI_66 - rest;
      y_negative = true;
      quadrant = (quadrant + 1) & 3;
    }
    reduced = rest << 63;
  } else {
    reduced = static_cast<u128>(m) << (power + 65);
  }
  // sin y = y (sin y / y), so the sine keeps its relative precision for a small y.
  const int shift = leading_zeros(reduced);
  const u128 y = reduced >> 1;  // fixed point, y < 1
  const u128 square = multiply_fixed(y, y);
  const u128 ratio = series(square, RECIPROCALS.sine);
  const u128 normal_y = reduced << shift;
  const auto y1 = static_cast<uint64_t>(normal_y >> 64), y0 = static_cast<uint64_t>(normal_y);
  const auto r1 = static_cast<uint64_t>(ratio >> 64), r0 = static_cast<uint64_t>(ratio);
  const u128 cross = (product(y0, r0) >> 64) + static_cast<uint64_t>(product(y0, r1)) +
                     static_cast<uint64_t>(product(y1, r0));
  const u128 sine_sig = product(y1, r1) + (product(y0, r1) >> 64) + (product(y1, r0) >> 64) + (cross >> 64);
  // normal_y = y 2^(128 + shift), ratio = (sin y / y) 2^127: sine_sig = sin y 2^(127 + shift).
  const SoftExt sine = round_pack(0, BIAS - shift, sine_sig | 1);
  const SoftExt cosine = round_pack(0, BIAS, series(square, RECIPROCALS.cosine));
  const auto negated = [](SoftExt v, bool negative) { return negative ? make(v.se_ ^ SIGN, v.m_) : v; };
  const bool x_negative = sign() != 0;
  switch (quadrant) {
    case 0: s = negated(sine, y_negative != x_negative), c = cosine; break;
    case 1: s = negated(cosine, x_negative), c = negated(sine, !y_negative); break;
    case 2: s = negated(sine, y_negative == x_negative), c = negated(cosine, true); break;
    default: s = negated(cosine, !x_negative), c = negated(sine, y_negative); break;
  }
}

}  // namespace velmic::fpu
