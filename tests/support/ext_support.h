// What the arithmetic tests share: the bits of an 80-bit value, operands
// made to be hard, the angles the program reaches, and the two arithmetics
// side by side under one set of names.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fpu.h"

namespace velmic::test {

using fpu::SoftExt;

// How many random operands a test takes: `normal` unless the environment
// variable asks for another count (the soak asks for 10^9).
inline uint64_t operand_count(const char* variable, uint64_t normal) {
  const char* text = std::getenv(variable);
  return text != nullptr ? std::strtoull(text, nullptr, 10) : normal;
}

struct Bits {
  uint16_t sign_exponent;
  uint64_t significand;
  bool operator==(const Bits&) const = default;
};
inline Bits bits_of(SoftExt v) { return {v.sign_exponent(), v.significand()}; }
inline SoftExt soft_of(Bits b) { return SoftExt::from_bits(b.sign_exponent, b.significand); }
inline std::string hex(Bits b) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", b.sign_exponent, static_cast<unsigned long long>(b.significand));
  return text;
}
inline uint32_t bits_of(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
inline float float_of(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
inline uint64_t bits_of(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// How many units in the last place of the smaller apart two finite values
// of one sign are; far apart or of other signs, INT64_MAX.
inline int64_t ulps_apart(Bits a, Bits b) {
  if ((a.sign_exponent ^ b.sign_exponent) & 0x8000) return a == b ? 0 : INT64_MAX;
  int ea = a.sign_exponent & 0x7FFF, eb = b.sign_exponent & 0x7FFF;
  if (ea < eb) {
    std::swap(a, b);
    std::swap(ea, eb);
  }
  if (ea - eb > 2) return INT64_MAX;
  const __int128 d = (static_cast<__int128>(a.significand) << (ea - eb)) - static_cast<__int128>(b.significand);
  return static_cast<int64_t>(d < 0 ? -d : d);
}

// The angles the program turns the model through: 0, then one step a
// frame, formed in extended precision and stored, back to one step from a
// full turn on. 361 different values.
inline std::vector<float> model_angles() {
  const float radian = float_of(0x3C8EFA35u), full_turn = float_of(0x40C90FDBu);
  std::vector<float> angles{0.0f};
  for (;;) {
    SoftExt s = SoftExt(angles.back()) + SoftExt(radian);
    if (s >= SoftExt(full_turn)) break;
    angles.push_back(fpu::SoftExt(s).to_float());
  }
  return angles;
}

// The light's angle after n presses of one key from 0: each a step of
// `radian` formed in extended precision and stored as float32.
inline std::vector<float> light_angles(int presses, bool up) {
  const SoftExt radian(float_of(0x3C8EFA35u));
  std::vector<float> angles;
  angles.reserve(presses);
  float a = 0.0f;
  for (int i = 0; i < presses; ++i) {
    a = (up ? SoftExt(a) + radian : SoftExt(a) - radian).to_float();
    angles.push_back(a);
  }
  return angles;
}

// Values every operation meets with every other.
inline std::vector<Bits> special_values() {
  std::vector<Bits> v;
  for (uint16_t sign : {uint16_t{0}, uint16_t{0x8000}}) {
    const auto with = [&](uint16_t e, uint64_t m) { v.push_back({static_cast<uint16_t>(sign | e), m}); };
    with(0, 0);                                    // zero
    with(0x7FFF, uint64_t{1} << 63);               // infinity
    with(0x7FFF, uint64_t{3} << 62);               // the default NaN's payload
    with(0x7FFF, (uint64_t{3} << 62) | 12345);     // a quiet NaN
    with(0x7FFF, (uint64_t{3} << 62) | 99999);     // a larger one
    with(0x7FFF, (uint64_t{1} << 63) | 777);       // a signalling NaN
    with(0, 1);                                    // the smallest denormal
    with(0, 3);                                    // three of it: half of it is a tie
    with(0, ~uint64_t{0} >> 1);                    // the largest
    with(1, uint64_t{1} << 63);                    // the smallest normal
    with(0x7FFE, ~uint64_t{0});                    // the largest finite
    with(16383, uint64_t{1} << 63);                // 1
    with(16383, (uint64_t{1} << 63) | 1);          // 1 and a unit: the largest denormal times it rounds up to a normal
    with(16383 + 31, uint64_t{1} << 63);           // 2^31
    with(16383 + 30, ~uint64_t{0} << 33);          // 2^31 - 0.5
    with(16383 - 1, uint64_t{1} << 63);            // 0.5: the smallest denormal times it is a tie
    with(16383 + 127, ~uint64_t{0} << 39);         // float32's largest plus half a unit
    with(16383 - 150, uint64_t{1} << 63);          // half float32's smallest denormal
    with(16383 - 150, (uint64_t{1} << 63) | 1);    // just over it
  }
  return v;
}

// Random 80-bit operands, most of them hard on purpose.
class Operands {
 public:
  explicit Operands(uint64_t seed) : rng_(seed) {}

  uint64_t next64() { return rng_(); }

  // A value of one of many kinds; every kind is common.
  Bits any() {
    const uint16_t sign = (rng_() & 1) ? 0x8000 : 0;
    switch (rng_() % 13) {
      case 0: return {static_cast<uint16_t>(sign | (1 + rng_() % 0x7FFE)), normal_significand()};  // anywhere
      case 1: return {static_cast<uint16_t>(sign | near_exponent(16383, 70)), normal_significand()};
      case 2: return {static_cast<uint16_t>(sign | near_exponent(16383, 70)), few_bits()};  // exact results, ties
      case 3: return float_like(sign);
      case 4: return low_exponent(sign);
      case 5: return {static_cast<uint16_t>(sign | near_exponent(0x7FFE, 80)), normal_significand()};
      case 6: return special(sign);
      case 7: return {static_cast<uint16_t>(sign | near_exponent(16383 + 31, 3)), normal_significand()};  // int32's edge
      case 8: return half_integer(sign);
      case 9: return float_tie(sign);
      case 10: return {static_cast<uint16_t>(sign | near_exponent(16383 - 126, 30)), normal_significand()};  // float32 denormals
      case 11: return double_tie(sign);
      default: return {static_cast<uint16_t>(sign | near_exponent(16383, 20)), all_ones_or_zeros()};
    }
  }

  // x and y whose exact sum or product lies half-way between two 80-bit values.
  void add_tie(Bits& a, Bits& b) {
    const uint16_t e = near_exponent(16383, 200);
    const int distance = 1 + static_cast<int>(rng_() % 64);
    a = {static_cast<uint16_t>(e | ((rng_() & 1) << 15)), normal_significand()};
    // b's last set bit falls just under a's last place.
    const uint64_t under = distance < 64 ? (uint64_t{1} << distance) - 1 : ~uint64_t{0};
    const uint64_t m = ((normal_significand() & ~under) | (uint64_t{1} << (distance - 1)));
    b = {static_cast<uint16_t>((e - distance) | ((rng_() & 1) << 15)), m};
  }
  void multiply_tie(Bits& a, Bits& b) {
    // 33 bits times 33 bits: a 65- or 66-bit product, often with one bit past the last place.
    const uint64_t x = (uint64_t{1} << 32) | (rng_() & 0xFFFFFFFFu) | 1;
    const uint64_t y = (uint64_t{1} << 32) | (rng_() & 0xFFFFFFFFu) | 1;
    a = {static_cast<uint16_t>(near_exponent(16383, 300) | ((rng_() & 1) << 15)), x << 31};
    b = {static_cast<uint16_t>(near_exponent(16383, 300) | ((rng_() & 1) << 15)), y << 31};
  }
  // An exact square, or a neighbour of one.
  Bits square_or_near() {
    const uint64_t r = (uint64_t{1} << 31) | (rng_() & 0x7FFFFFFFu);
    const unsigned __int128 square = static_cast<unsigned __int128>(r) * r;  // 63 or 64 bits
    uint64_t m = static_cast<uint64_t>(square);
    const int shift = __builtin_clzll(m);
    m <<= shift;
    m += static_cast<uint64_t>(static_cast<int64_t>(rng_() % 3) - 1);  // one ulp either way, or none
    if (!(m >> 63)) m = uint64_t{1} << 63;
    return {static_cast<uint16_t>(near_exponent(16383, 400)), m};
  }

 private:
  uint16_t near_exponent(int centre, int spread) {
    int e = centre + static_cast<int>(rng_() % (2 * spread + 1)) - spread;
    if (e < 1) e = 1;  // exponent 0 is for zero and the denormals
    if (e > 0x7FFE) e = 0x7FFE;
    return static_cast<uint16_t>(e);
  }
  uint64_t normal_significand() { return rng_() | (uint64_t{1} << 63); }
  uint64_t few_bits() {
    const int bits = 1 + static_cast<int>(rng_() % 40);
    return (uint64_t{1} << 63) | ((rng_() >> (64 - bits)) << (63 - bits));
  }
  uint64_t all_ones_or_zeros() {
    const int run = static_cast<int>(rng_() % 64);
    const uint64_t ones = run == 0 ? 0 : (~uint64_t{0} >> (64 - run));
    return (rng_() & 1) ? (uint64_t{1} << 63) | ones : (uint64_t{1} << 63) | (uint64_t{1} << (rng_() % 63));
  }
  // Near exponent 0, normal or denormal (exponent 0, no integer bit; an
  // "unnormal", a non-zero exponent without it, is no operand at all).
  Bits low_exponent(uint16_t sign) {
    if ((rng_() & 3) == 0) return {sign, rng_() >> (rng_() % 63 + 1)};
    return {static_cast<uint16_t>(sign | near_exponent(1, 80)), normal_significand()};
  }
  Bits float_like(uint16_t sign) {
    const uint32_t f = static_cast<uint32_t>(rng_()) & 0x7FFFFFFFu;
    const SoftExt v(float_of(f));
    return {static_cast<uint16_t>(v.sign_exponent() | sign), v.significand()};
  }
  Bits special(uint16_t sign) {
    switch (rng_() % 6) {
      case 0: return {sign, 0};                                   // zero
      case 1: return {static_cast<uint16_t>(sign | 0x7FFF), uint64_t{1} << 63};  // infinity
      case 2: return {static_cast<uint16_t>(sign | 0x7FFF), (uint64_t{3} << 62) | (rng_() >> (rng_() % 62 + 2))};  // quiet NaN
      case 3: return {static_cast<uint16_t>(sign | 0x7FFF), (uint64_t{1} << 63) | ((rng_() >> 2) | 1)};  // signalling NaN
      case 4: return {static_cast<uint16_t>(sign | 0x7FFF), uint64_t{3} << 62};  // the default NaN's significand
      default: return {sign, uint64_t{1} << 63 >> (1 + rng_() % 63)};  // a denormal
    }
  }
  Bits half_integer(uint16_t sign) {
    // k + 1/2, or k, for k up to 2^32 and the int32 edges.
    uint64_t k = rng_() >> (rng_() % 64);
    if (rng_() & 1) k = 0x7FFFFFFFu + (rng_() % 5) - 2;
    k &= 0xFFFFFFFFu;
    const unsigned __int128 twice = (static_cast<unsigned __int128>(k) << 1) | (rng_() & 1);
    if (twice == 0) return {sign, 0};
    const SoftExt v = SoftExt(static_cast<uint64_t>(twice)) * SoftExt(0.5);
    return {static_cast<uint16_t>(v.sign_exponent() | sign), v.significand()};
  }
  // Exactly half-way between two float32 values, or one bit off, normal or denormal.
  // Exactly half-way between two float32 or double values, or one bit off,
  // normal or denormal.
  Bits double_tie(uint16_t sign) { return binary_tie(sign, 53, 1022); }
  Bits float_tie(uint16_t sign) { return binary_tie(sign, 24, 126); }
  Bits binary_tie(uint16_t sign, int precision, int emax) {
    // `keep` bits survive the store: all of them, or fewer as a denormal.
    const int keep = (rng_() & 3) == 0 ? 1 + static_cast<int>(rng_() % precision) : precision;
    const uint64_t kept = keep > 1 ? (rng_() >> (65 - keep)) << (64 - keep) : 0;
    uint64_t m = (uint64_t{1} << 63) | kept | (uint64_t{1} << (63 - keep));
    m += static_cast<uint64_t>(static_cast<int64_t>(rng_() % 3) - 1);
    if (!(m >> 63)) m = uint64_t{1} << 63;
    int e = 16383 - emax - (precision - keep);  // a denormal's leading bit
    if (keep == precision)  // normal, or at the overflow edge
      e = (rng_() & 3) == 0 ? 16383 + emax + 1 : 16383 + static_cast<int>(rng_() % 200) - 100;
    return {static_cast<uint16_t>(sign | e), m};
  }

  std::mt19937_64 rng_;
};

}  // namespace velmic::test
