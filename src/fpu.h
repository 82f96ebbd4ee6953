// Extended precision, the way the 80387 did it.
//
// Every float32 value is stored as float32, but every operation on it runs
// with a 64-bit significand and is rounded once when stored. On x86-64 the
// x87 `long double` is exactly that format. Where `long double` is anything
// else (64-bit ARM, WebAssembly), or on x86-64 when built with
// VELMIC_SOFT_FPU, `ext` is the same arithmetic done with integers, bit for
// bit. The renderer reads the same with either.
#pragma once

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>

#include "soft_ext.h"

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
#define VELMIC_HAS_X87 1
#endif

namespace velmic::fpu {

#if defined(VELMIC_HAS_X87)
// The x87 itself, every exception masked.
namespace x87 {

// Store to float32 and to double: round to nearest, ties to even.
inline float store32(long double v) { return static_cast<float>(v); }
inline double to_double(long double v) { return static_cast<double>(v); }

inline long double sqrt(long double v) { return __builtin_sqrtl(v); }

// FISTP to int32: nearest, ties to even; a result outside the int32 range,
// or a NaN, gives the "integer indefinite" -2147483648 instead of trapping.
// The compiler's own conversion would switch the control word to
// truncation and back.
inline int32_t to_int32(long double v) {
  int32_t n;
  __asm__("fistpl %0" : "=m"(n) : "t"(v) : "st");
  return n;
}

// FSINCOS, for |angle| < 2^63.
inline void sincos(long double angle, long double& s, long double& c) {
  long double sn, cs;
  __asm__("fsincos" : "=t"(cs), "=u"(sn) : "0"(angle));
  s = sn;
  c = cs;
}

// FNINIT: round to nearest even, extended precision, every exception masked.
inline void reset() { __asm__ volatile("fninit"); }

}  // namespace x87
#endif

#if defined(VELMIC_SOFT_FPU) || !defined(VELMIC_HAS_X87)
inline constexpr bool SOFT = true;
using ext = SoftExt;
inline float store32(ext v) { return v.to_float(); }
inline double to_double(ext v) { return v.to_double(); }
inline ext sqrt(ext v) { return v.sqrt(); }
inline int32_t to_int32(ext v) { return v.to_int32(); }
inline void sincos(ext angle, ext& s, ext& c) { angle.sincos(s, c); }
inline void reset() {}  // nothing to set: the rounding is fixed
#else
inline constexpr bool SOFT = false;
using ext = long double;  // the 80-bit working precision
inline float store32(ext v) { return x87::store32(v); }
inline double to_double(ext v) { return x87::to_double(v); }
inline ext sqrt(ext v) { return x87::sqrt(v); }
inline int32_t to_int32(ext v) { return x87::to_int32(v); }
inline void sincos(ext angle, ext& s, ext& c) { x87::sincos(angle, s, c); }
inline void reset() { x87::reset(); }
#endif

// store32((ext(a) + ext(b)) + ext(c)) worked in double, where that is sure
// to give the same float; false where it is not (then `sum` is untouched).
// With f the biased exponent of each (1 for a zero or subnormal, whose last
// bit is that of the least normal), all three are whole multiples of
// 2^(min f - 150) and the sum and the partial sum are below 2^(max f - 124)
// in magnitude: where max f - min f <= 27, each fits in 53 bits. Then both
// additions are exact in double and in extended alike, so both ways round
// the same exact sum once, to float32 (a zero sum gets its sign by the
// same rule in both). Infinities and NaNs are left to the extended way.
inline bool sum3_in_double(float a, float b, float c, float& sum) {
  const auto biased = [](float v) { return std::max<uint32_t>((std::bit_cast<uint32_t>(v) >> 23) & 0xFF, 1); };
  const uint32_t fa = biased(a), fb = biased(b), fc = biased(c);
  const uint32_t high = std::max({fa, fb, fc}), low = std::min({fa, fb, fc});
  if (high == 0xFF || high - low > 27) return false;
  sum = static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) + static_cast<double>(c));
  return true;
}

}  // namespace velmic::fpu
