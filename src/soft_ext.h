// The 80387's extended precision done with integers, for processors whose
// `long double` is something else (64-bit ARM, WebAssembly), and on x86-64
// when asked, to compare the two on one machine.
//
// The format is the x87's: a sign, a 15-bit exponent biased by 16383 and a
// 64-bit significand whose integer bit is explicit; exponent 0 holds zero
// and the denormals, 7FFFh the infinities and NaNs. Every operation rounds
// once, to nearest with ties to even, with every exception masked: a
// division by zero gives an infinity, an invalid operation the x87's
// default NaN (FFFFh, C000000000000000h), and nothing traps.
//
// Only what the renderer uses is here: conversions from float32, double,
// int32 and uint64 (all exact), + - * /, the square root, comparisons, the
// stores to float32 and double, the rounding conversion to int32 and the
// sine and cosine of one angle together.
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>
#include <utility>

namespace velmic::fpu {

// The 128-bit product of two 64-bit integers from four 32 x 32 -> 64 bit
// products: the middle sum is under 2^34, so nothing is lost.
constexpr unsigned __int128 product_by_halves(uint64_t a, uint64_t b) {
  const uint64_t a0 = static_cast<uint32_t>(a), a1 = a >> 32, b0 = static_cast<uint32_t>(b), b1 = b >> 32;
  const uint64_t low = a0 * b0, cross1 = a0 * b1, cross2 = a1 * b0, high = a1 * b1;
  const uint64_t middle = (low >> 32) + static_cast<uint32_t>(cross1) + static_cast<uint32_t>(cross2);
  const uint64_t top = high + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32);
  return static_cast<unsigned __int128>(top) << 64 | (middle << 32 | static_cast<uint32_t>(low));
}

// a * b to 128 bits. WebAssembly has no 64 x 64 -> 128 bit multiply: there
// the compiler calls a library routine for a whole 128 x 128 bit product,
// slower than the four halves.
constexpr unsigned __int128 product(uint64_t a, uint64_t b) {
#if defined(__wasm__)
  return product_by_halves(a, b);
#else
  return static_cast<unsigned __int128>(a) * b;
#endif
}

class SoftExt {
  using u128 = unsigned __int128;

 public:
  constexpr SoftExt() = default;  // +0
  SoftExt(float v) { *this = from_binary<float, uint32_t, 24, 8>(v); }
  SoftExt(double v) { *this = from_binary<double, uint64_t, 53, 11>(v); }
  SoftExt(int32_t v) {
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
    *this = from_integer(v < 0, magnitude);
  }
  SoftExt(uint64_t v) { *this = from_integer(false, v); }

  static constexpr SoftExt from_bits(uint16_t sign_exponent, uint64_t significand) {
    SoftExt r;
    r.se_ = sign_exponent;
    r.m_ = significand;
    return r;
  }
  constexpr uint16_t sign_exponent() const { return se_; }
  constexpr uint64_t significand() const { return m_; }

  friend SoftExt operator+(SoftExt a, SoftExt b) { return add(a, b, 0); }
  friend SoftExt operator-(SoftExt a, SoftExt b) { return add(a, b, SIGN); }
  friend SoftExt operator*(SoftExt a, SoftExt b) { return multiply(a, b); }
  friend SoftExt operator/(SoftExt a, SoftExt b) { return divide(a, b); }
  friend bool operator==(SoftExt a, SoftExt b) { return compare(a, b) == std::partial_ordering::equivalent; }
  friend std::partial_ordering operator<=>(SoftExt a, SoftExt b) { return compare(a, b); }

  SoftExt sqrt() const { return square_root(*this); }
  float to_float() const { return to_binary<float, uint32_t, 24, 8>(*this); }
  double to_double() const { return to_binary<double, uint64_t, 53, 11>(*this); }
  int32_t to_int32() const { return rounded_int32(*this); }
  // FSINCOS: the angle reduced by the x87's 66-bit pi, then both values
  // rounded once. For |angle| >= 2^63, which the instruction refuses,
  // both are the default NaN.
  void sincos(SoftExt& s, SoftExt& c) const;

 private:
  static constexpr uint16_t SIGN = 0x8000;
  static constexpr uint32_t MAX_EXPONENT = 0x7FFF;
  static constexpr int32_t BIAS = 16383;
  static constexpr uint64_t INTEGER_BIT = uint64_t{1} << 63;
  static constexpr uint64_t QUIET_BIT = uint64_t{1} << 62;

  static constexpr SoftExt make(uint32_t sign_exponent, uint64_t significand) {
    return from_bits(static_cast<uint16_t>(sign_exponent), significand);
  }
  static constexpr SoftExt infinity(uint16_t sign) { return make(sign | MAX_EXPONENT, INTEGER_BIT); }
  static constexpr SoftExt default_nan() { return make(SIGN | MAX_EXPONENT, INTEGER_BIT | QUIET_BIT); }

  uint32_t exponent_field() const { return se_ & MAX_EXPONENT; }
  uint16_t sign() const { return se_ & SIGN; }
  bool is_special() const { return exponent_field() == MAX_EXPONENT; }  // an infinity or a NaN
  bool is_nan() const { return is_special() && (m_ << 1) != 0; }
  bool is_zero() const { return exponent_field() == 0 && m_ == 0; }
  // Denormals share the smallest normal exponent.
  int32_t effective_exponent() const { return exponent_field() == 0 ? 1 : static_cast<int32_t>(exponent_field()); }

  static int leading_zeros(u128 v) {
    const auto high = static_cast<uint64_t>(v >> 64);
    return high != 0 ? __builtin_clzll(high) : 64 + __builtin_clzll(static_cast<uint64_t>(v));
  }
  // v >> shift, with every bit shifted out gathered into bit 0.
  static u128 shift_right_sticky(u128 v, int shift) {
    if (shift == 0) return v;
    if (shift >= 128) return v != 0;
    return (v >> shift) | ((v << (128 - shift)) != 0);
  }

  // The value sig * 2^(exponent - BIAS - 127), rounded to the format; sig != 0.
  static SoftExt round_pack(uint16_t sign, int32_t exponent, u128 sig) {
    const int shift = leading_zeros(sig);
    sig <<= shift;
    exponent -= shift;
    if (exponent <= 0) {  // below the normal range: a denormal or zero
      sig = shift_right_sticky(sig, 1 - exponent);
      exponent = 0;
    }
    auto high = static_cast<uint64_t>(sig >> 64);
    const auto low = static_cast<uint64_t>(sig);
    if (low > INTEGER_BIT || (low == INTEGER_BIT && (high & 1))) {
      if (++high == 0) {
        high = INTEGER_BIT;
        ++exponent;
      } else if (exponent == 0 && high == INTEGER_BIT) {
        exponent = 1;  // a denormal rounded up to the smallest normal
      }
    }
    if (exponent >= static_cast<int32_t>(MAX_EXPONENT)) return infinity(sign);
    return make(sign | static_cast<uint32_t>(exponent), high);
  }

  static bool is_normal_exponent(int32_t e) { return static_cast<uint32_t>(e - 1) < MAX_EXPONENT - 1; }
  // Both operands normal: an exponent of neither 0 nor 7FFFh, and the integer bit.
  static bool both_normal(SoftExt a, SoftExt b) {
    return is_normal_exponent(static_cast<int32_t>(a.exponent_field())) &&
           is_normal_exponent(static_cast<int32_t>(b.exponent_field())) && ((a.m_ & b.m_) >> 63);
  }
  // Whether the bits under the last place (`low`, the half at its top) round `high` up.
  static uint64_t round_up(uint64_t high, uint64_t low) {
    return static_cast<uint64_t>(low > INTEGER_BIT) | (static_cast<uint64_t>(low == INTEGER_BIT) & high & 1);
  }

  static SoftExt from_integer(bool negative, uint64_t magnitude) {
    if (magnitude == 0) return SoftExt{};
    const int shift = __builtin_clzll(magnitude);
    return make((negative ? SIGN : 0) | static_cast<uint32_t>(BIAS + 63 - shift), magnitude << shift);
  }

  // An IEEE binary format with P significand bits (the hidden one counted)
  // and E exponent bits, whose bits are held in U.
  template <typename F, typename U, int P, int E>
  static SoftExt from_binary(F v) {
    U bits;
    std::memcpy(&bits, &v, sizeof bits);
    constexpr uint32_t MAX = (1u << E) - 1, FORMAT_BIAS = MAX >> 1;
    const auto exponent = static_cast<uint32_t>(bits >> (P - 1)) & MAX;
    if (exponent - 1 < MAX - 1) {  // normal, in line
      const uint16_t sign = (bits >> (sizeof(U) * 8 - 1)) ? SIGN : 0;
      const uint64_t fraction = static_cast<uint64_t>(bits & ((U{1} << (P - 1)) - 1)) << (64 - P);
      return make(sign | (exponent - FORMAT_BIAS + BIAS), INTEGER_BIT | fraction);
    }
    return from_binary_general<F, U, P, E>(bits);
  }
  template <typename F, typename U, int P, int E>
  [[gnu::noinline]] static SoftExt from_binary_general(U bits) {
    constexpr int W = static_cast<int>(sizeof(U) * 8);
    constexpr U FRACTION_MASK = (U{1} << (P - 1)) - 1;
    constexpr uint32_t MAX = (1u << E) - 1, FORMAT_BIAS = MAX >> 1;
    const uint16_t sign = (bits >> (W - 1)) ? SIGN : 0;
    const auto exponent = static_cast<uint32_t>(bits >> (P - 1)) & MAX;
    const uint64_t fraction = static_cast<uint64_t>(bits & FRACTION_MASK) << (64 - P);
    if (exponent == MAX)  // FLD quiets a signalling NaN
      return make(sign | MAX_EXPONENT, INTEGER_BIT | fraction | (fraction != 0 ? QUIET_BIT : 0));
    if (exponent == 0) {
      if (fraction == 0) return make(sign, 0);
      const int shift = __builtin_clzll(fraction);
      return make(sign | static_cast<uint32_t>(BIAS - static_cast<int32_t>(FORMAT_BIAS) + 1 - shift),
                  fraction << shift);
    }
    return make(sign | (exponent - FORMAT_BIAS + BIAS), INTEGER_BIT | fraction);
  }

  // FST to a binary format: one rounding, straight to its denormals where
  // the value is below its normal range; a NaN keeps the top of its payload.
  template <typename F, typename U, int P, int E>
  static F to_binary(SoftExt v) {
    constexpr int W = static_cast<int>(sizeof(U) * 8);
    constexpr int32_t MAX = (1 << E) - 1, FORMAT_BIAS = MAX >> 1;
    // A normal result, or the infinity by a carry, in line.
    if (const int32_t e = static_cast<int32_t>(v.exponent_field()) - BIAS + FORMAT_BIAS; e >= 1 && e < MAX && (v.m_ >> 63)) {
      constexpr int shift = 64 - P;
      uint64_t kept = v.m_ >> shift;
      const uint64_t rest = v.m_ & ((uint64_t{1} << shift) - 1), half = uint64_t{1} << (shift - 1);
      kept += static_cast<uint64_t>(rest > half) | (static_cast<uint64_t>(rest == half) & kept & 1);
      const U sign = static_cast<U>(v.sign() != 0) << (W - 1);
      return with_bits<F>(static_cast<U>(sign | ((static_cast<U>(e - 1) << (P - 1)) + static_cast<U>(kept))));
    }
    return to_binary_general<F, U, P, E>(v);
  }
  template <typename F, typename U, int P, int E>
  [[gnu::noinline]] static F to_binary_general(SoftExt v) {
    constexpr int W = static_cast<int>(sizeof(U) * 8);
    constexpr int32_t MAX = (1 << E) - 1, FORMAT_BIAS = MAX >> 1;
    const U sign = static_cast<U>(v.sign() != 0) << (W - 1);
    U bits;
    if (v.is_special()) {
      const U payload = static_cast<U>(v.m_ << 1 >> (64 - P + 1));
      bits = sign | (static_cast<U>(MAX) << (P - 1)) | payload | (v.is_nan() ? U{1} << (P - 2) : 0);
    } else if (v.m_ == 0) {
      bits = sign;
    } else {
      const int lz = __builtin_clzll(v.m_);
      const uint64_t m = v.m_ << lz;
      const int32_t exponent = v.effective_exponent() - BIAS - lz;  // of the leading bit
      int shift = 64 - P;
      int32_t biased = exponent + FORMAT_BIAS;
      if (biased >= MAX) return with_bits<F>(sign | (static_cast<U>(MAX) << (P - 1)));
      if (biased <= 0) {
        shift += 1 - biased;
        biased = 1;
      }
      uint64_t kept;
      if (shift > 64) {
        kept = 0;
      } else if (shift == 64) {
        kept = m > INTEGER_BIT;  // just over half the smallest denormal rounds up to it
      } else {
        kept = m >> shift;
        const uint64_t rest = m & ((uint64_t{1} << shift) - 1), half = uint64_t{1} << (shift - 1);
        kept += rest > half || (rest == half && (kept & 1));
      }
      // The hidden bit adds one to the exponent field; a carry out of the
      // significand adds one more, up to the infinity.
      bits = sign | ((static_cast<U>(biased - 1) << (P - 1)) + static_cast<U>(kept));
    }
    return with_bits<F>(bits);
  }
  template <typename F, typename U>
  static F with_bits(U bits) {
    F f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

  // FISTP: nearest, ties to even; outside int32, or a NaN, the integer
  // indefinite.
  static int32_t rounded_int32(SoftExt v) {
    if (v.is_special()) return INT32_MIN;
    if (v.m_ == 0) return 0;
    const int32_t exponent = v.effective_exponent() - BIAS;  // of the integer bit
    if (exponent >= 32) return INT32_MIN;
    const int lz = __builtin_clzll(v.m_);
    if (exponent - lz < -1) return 0;  // under a half
    uint64_t magnitude;
    const int shift = 63 - exponent;  // >= 32
    if (shift >= 64) {
      magnitude = (v.m_ << lz) > INTEGER_BIT;  // a half goes to the even 0
    } else {
      magnitude = v.m_ >> shift;
      const uint64_t rest = v.m_ & ((uint64_t{1} << shift) - 1), half = uint64_t{1} << (shift - 1);
      magnitude += rest > half || (rest == half && (magnitude & 1));
    }
    if (v.sign()) return magnitude <= 0x80000000u ? static_cast<int32_t>(0 - static_cast<uint32_t>(magnitude)) : INT32_MIN;
    return magnitude <= 0x7FFFFFFFu ? static_cast<int32_t>(magnitude) : INT32_MIN;
  }

  static SoftExt quiet(SoftExt v) { return make(v.se_, v.m_ | QUIET_BIT); }
  // The x87's choice between NaN operands: a quiet one before a signalling
  // one, else the larger significand.
  static SoftExt propagate_nan(SoftExt a, SoftExt b) {
    if (!a.is_nan()) return quiet(b);
    if (!b.is_nan()) return quiet(a);
    const bool a_quiet = a.m_ & QUIET_BIT, b_quiet = b.m_ & QUIET_BIT;
    if (a_quiet != b_quiet) return a_quiet ? a : b;
    if (a.m_ != b.m_) return quiet(a.m_ > b.m_ ? a : b);
    return quiet(a.sign() ? b : a);
  }

  // The common case here, in line; everything else out of line.
  static SoftExt add(SoftExt a, SoftExt b, uint16_t negate_b) {
    if (both_normal(a, b)) {
      SoftExt nb = b;
      nb.se_ ^= negate_b;
      const uint32_t ea = a.exponent_field(), eb = nb.exponent_field();
      const bool swap = ea < eb || (ea == eb && a.m_ < nb.m_);
      const SoftExt big = swap ? nb : a, small = swap ? a : nb;
      const uint32_t distance = big.exponent_field() - small.exponent_field();
      if (distance < 64) {
        const SoftExt r = add_near(big, small, static_cast<int>(distance));
        if (r.m_ != 0) return r;
      }
    }
    return add_general(a, b, negate_b);
  }
  [[gnu::noinline]] static SoftExt add_general(SoftExt a, SoftExt b, uint16_t negate_b) {
    if (a.is_special() || b.is_special()) {
      if (a.is_nan() || b.is_nan()) return propagate_nan(a, b);  // a NaN keeps its sign
      b.se_ ^= negate_b;
      if (a.is_special() && b.is_special()) return a.sign() == b.sign() ? a : default_nan();
      return a.is_special() ? a : b;
    }
    b.se_ ^= negate_b;
    if (b.m_ == 0) return a.m_ == 0 ? make(a.sign() & b.sign(), 0) : a;
    if (a.m_ == 0) return b;
    int32_t ea = a.effective_exponent(), eb = b.effective_exponent();
    if (ea < eb || (ea == eb && a.m_ < b.m_)) {
      std::swap(a, b);
      std::swap(ea, eb);
    }
    const u128 big = static_cast<u128>(a.m_) << 62;
    const u128 small = shift_right_sticky(static_cast<u128>(b.m_) << 62, ea - eb);
    if (a.sign() == b.sign()) return round_pack(a.sign(), ea + 2, big + small);
    const u128 difference = big - small;
    if (difference == 0) return SoftExt{};  // x - x is +0 when rounding to nearest
    return round_pack(a.sign(), ea + 2, difference);
  }

  // |a| >= |b|, both normal, exponents `distance` < 64 apart: the exact sum
  // or difference in 128 bits, normalized and rounded once, without a branch
  // on the data where it can be helped (the rotations feed it random signs
  // and roundings). Zero when the general way must do it (a result of 0, or
  // out of the normal range).
  static SoftExt add_near(SoftExt a, SoftExt b, int distance) {
    const u128 big = static_cast<u128>(a.m_) << 63;
    const u128 small = (static_cast<u128>(b.m_) << 63) >> distance;
    const u128 negate = a.sign() == b.sign() ? 0 : ~u128{0};
    u128 sum = big + ((small ^ negate) - negate);
    if (sum == 0) return SoftExt{};
    const int shift = leading_zeros(sum);
    sum <<= shift;
    int32_t exponent = static_cast<int32_t>(a.exponent_field()) + 1 - shift;
    auto high = static_cast<uint64_t>(sum >> 64);
    high += round_up(high, static_cast<uint64_t>(sum));
    if (high == 0) {  // rounded up to the next power of two
      high = INTEGER_BIT;
      ++exponent;
    }
    if (!is_normal_exponent(exponent)) return SoftExt{};
    return make(a.sign() | static_cast<uint32_t>(exponent), high);
  }

  static SoftExt multiply(SoftExt a, SoftExt b) {
    if (both_normal(a, b)) {  // the common case in line, without the general rounding
      const uint16_t sign = a.sign() ^ b.sign();
      const u128 wide = product(a.m_, b.m_);
      auto high = static_cast<uint64_t>(wide >> 64), low = static_cast<uint64_t>(wide);
      int32_t exponent = static_cast<int32_t>(a.exponent_field() + b.exponent_field()) - BIAS + 1;
      const auto short_by_one = static_cast<int>(~high >> 63);  // a product under 2^127
      high = high << short_by_one | ((low >> 63) & static_cast<uint64_t>(short_by_one));
      low <<= short_by_one;
      exponent -= short_by_one;
      high += round_up(high, low);
      if (high == 0) {
        high = INTEGER_BIT;
        ++exponent;
      }
      if (is_normal_exponent(exponent)) return make(sign | static_cast<uint32_t>(exponent), high);
    }
    return multiply_general(a, b);
  }
  [[gnu::noinline]] static SoftExt multiply_general(SoftExt a, SoftExt b) {
    const uint16_t sign = a.sign() ^ b.sign();
    const u128 wide = product(a.m_, b.m_);
    if (a.is_special() || b.is_special()) {
      if (a.is_nan() || b.is_nan()) return propagate_nan(a, b);
      if (a.is_zero() || b.is_zero()) return default_nan();  // 0 * infinity
      return infinity(sign);
    }
    if (a.m_ == 0 || b.m_ == 0) return make(sign, 0);
    return round_pack(sign, a.effective_exponent() + b.effective_exponent() - BIAS + 1, wide);
  }

  // The significand with its integer bit set, and the exponent that goes with it.
  static uint64_t normalized(SoftExt v, int32_t& exponent) {
    const int shift = __builtin_clzll(v.m_);
    exponent = v.effective_exponent() - shift;
    return v.m_ << shift;
  }

  static SoftExt divide(SoftExt a, SoftExt b) {
    const uint16_t sign = a.sign() ^ b.sign();
    if (a.is_special() || b.is_special()) {
      if (a.is_nan() || b.is_nan()) return propagate_nan(a, b);
      if (a.is_special() && b.is_special()) return default_nan();  // infinity / infinity
      return a.is_special() ? infinity(sign) : make(sign, 0);
    }
    if (b.m_ == 0) return a.m_ == 0 ? default_nan() : infinity(sign);
    if (a.m_ == 0) return make(sign, 0);
    int32_t ea, eb;
    const uint64_t ma = normalized(a, ea), mb = normalized(b, eb);
    // 64 or 65 quotient bits, then one more and a sticky bit from the remainder.
    const u128 numerator = static_cast<u128>(ma) << 64;
    const u128 quotient = numerator / mb;
    const u128 twice_rest = (numerator - quotient * mb) << 1;
    const bool half = twice_rest >= mb;
    const bool sticky = twice_rest != (half ? static_cast<u128>(mb) : 0);
    return round_pack(sign, ea - eb + BIAS + 61, quotient << 2 | u128{half} << 1 | u128{sticky});
  }

  static uint64_t integer_square_root(u128 v) {  // v >= 2^126
    const double estimate = std::sqrt(static_cast<double>(static_cast<uint64_t>(v >> 64))) * 0x1p32;
    auto root = estimate >= 0x1p64 ? UINT64_MAX : static_cast<uint64_t>(estimate);
    const u128 newton = (static_cast<u128>(root) + v / root) >> 1;
    root = newton > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(newton);
    while (product(root, root) > v) --root;
    while (root != UINT64_MAX && product(root + 1, root + 1) <= v) ++root;
    return root;
  }

  static SoftExt square_root(SoftExt a) {
    if (a.is_nan()) return quiet(a);
    if (a.m_ == 0) return a;  // sqrt(-0) is -0
    if (a.sign()) return default_nan();
    if (a.is_special()) return a;
    int32_t e;
    const uint64_t m = normalized(a, e);
    const int32_t power = e - BIAS - 63;  // a = m * 2^power
    const int scale = (power & 1) ? 63 : 64;  // makes the power even
    const u128 radicand = static_cast<u128>(m) << scale;
    const uint64_t root = integer_square_root(radicand);
    const u128 rest = radicand - product(root, root);
    // The root is never exactly half-way between two integers.
    const bool half = rest > root;
    return round_pack(0, (power - scale) / 2 + BIAS + 125, static_cast<u128>(root) << 2 | u128{half} << 1 | u128{rest != 0});
  }

  static std::partial_ordering compare(SoftExt a, SoftExt b) {
    if (a.is_nan() || b.is_nan()) return std::partial_ordering::unordered;
    if (a.m_ == 0 && b.m_ == 0) return std::partial_ordering::equivalent;  // -0 == +0
    if (a.sign() != b.sign()) return a.sign() ? std::partial_ordering::less : std::partial_ordering::greater;
    const auto magnitude = [](SoftExt v) { return static_cast<u128>(v.exponent_field()) << 64 | v.m_; };
    const u128 ma = magnitude(a), mb = magnitude(b);
    if (ma == mb) return std::partial_ordering::equivalent;
    return (ma < mb) != (a.sign() != 0) ? std::partial_ordering::less : std::partial_ordering::greater;
  }

  uint64_t m_ = 0;
  uint16_t se_ = 0;
};

}  // namespace velmic::fpu
