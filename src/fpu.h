// Extended precision, the way the 80387 did it.
//
// Every float32 value is stored as float32, but every operation on it runs
// with a 64-bit significand and is rounded once when stored. On x86-64 the
// x87 `long double` is exactly that format; elsewhere the build stops here
// rather than produce frames that differ in their last bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace velmic::fpu {

using ext = long double;  // the 80-bit working precision
static_assert(std::numeric_limits<ext>::digits == 64,
              "velmic needs the x87 80-bit long double (64-bit significand)");

// Store to float32: round to nearest, ties to even (the x87 default).
inline float store32(ext v) { return static_cast<float>(v); }

// The nearest double, for the fast paths that work in double precision.
inline double to_double(ext v) { return static_cast<double>(v); }

// The x87 rounding conversion (FISTP) to int32: nearest, ties to even; a
// result outside the int32 range, or a NaN, gives the "integer indefinite"
// -2147483648 instead of trapping.
inline int32_t to_int32(ext v) {
#if defined(__x86_64__) || defined(__i386__)
  // FISTP itself, with every exception masked: the compiler's own
  // conversion would switch the control word to truncation and back.
  int32_t n;
  __asm__("fistpl %0" : "=m"(n) : "t"(v) : "st");
  return n;
#else
  const ext r = __builtin_rintl(v);
  if (!(r >= -2147483648.0L && r <= 2147483647.0L)) return INT32_MIN;
  return static_cast<int32_t>(r);
#endif
}

// Sine and cosine of one angle together. On x86 this is the FSINCOS
// instruction the original ran, so results match to the last bit; the
// libm fallback elsewhere may differ in the last bit of an 80-bit value.
inline void sincos(ext angle, ext& s, ext& c) {
#if defined(__x86_64__) || defined(__i386__)
  ext sn, cs;
  __asm__("fsincos" : "=t"(cs), "=u"(sn) : "0"(angle));
  s = sn;
  c = cs;
#else
  s = sinl(angle);
  c = cosl(angle);
#endif
}

// FNINIT: round to nearest even, extended precision, every exception masked.
inline void reset() {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("fninit");
#endif
}

}  // namespace velmic::fpu
