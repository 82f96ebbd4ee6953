// The software extended precision against an arbitrary-precision library
// set to the x87's format (a 64-bit significand, its exponent range and
// denormals): a reference that needs no x87, so these run on every
// processor. Sine and cosine are checked to be the reduced argument's
// values correctly rounded, for every angle the model turns through and the
// first million the light reaches either way from 0.
#include <cmath>
#include <cstdint>
#include <limits>
// after <cstdint>, for the intmax_t functions
#include <mpfr.h>

#include "ext_support.h"

namespace velmic::test {
namespace {

constexpr int BIAS = 16383;

// Exponent range and precision of a binary format in the library's terms.
struct Format {
  mpfr_prec_t precision;
  mpfr_exp_t emin, emax;
};
constexpr Format EXTENDED{64, -16444, 16384};
constexpr Format SINGLE{24, -148, 128};
constexpr Format DOUBLE{53, -1073, 1024};

class Number {
 public:
  explicit Number(mpfr_prec_t precision = 64) { mpfr_init2(v_, precision); }
  ~Number() { mpfr_clear(v_); }
  Number(const Number&) = delete;
  Number& operator=(const Number&) = delete;
  mpfr_ptr get() { return v_; }
  operator mpfr_ptr() { return v_; }

 private:
  mpfr_t v_;
};

// Exact: the significand times a power of two.
void set(mpfr_ptr x, Bits b) {
  const bool negative = b.sign_exponent & 0x8000;
  const int e = b.sign_exponent & 0x7FFF;
  if (e == 0x7FFF) {
    if (b.significand << 1) mpfr_set_nan(x);
    else mpfr_set_inf(x, negative ? -1 : 1);
  } else if (b.significand == 0) {
    mpfr_set_zero(x, negative ? -1 : 1);
  } else {
    mpfr_set_uj_2exp(x, b.significand, (e == 0 ? 1 : e) - BIAS - 63, MPFR_RNDN);
    if (negative) mpfr_neg(x, x, MPFR_RNDN);
  }
}

// x is already rounded to 64 bits and the format's range.
Bits extended_of(mpfr_ptr x) {
  if (mpfr_nan_p(x)) return {0xFFFF, uint64_t{3} << 62};  // the x87's default NaN
  const uint16_t sign = mpfr_signbit(x) ? 0x8000 : 0;
  if (mpfr_inf_p(x)) return {static_cast<uint16_t>(sign | 0x7FFF), uint64_t{1} << 63};
  if (mpfr_zero_p(x)) return {sign, 0};
  const mpfr_exp_t e = mpfr_get_exp(x);  // x = 0.1... * 2^e
  Number scaled(64);
  mpfr_abs(scaled, x, MPFR_RNDN);
  mpfr_mul_2si(scaled, scaled, 64 - e, MPFR_RNDN);
  uint64_t m = mpfr_get_uj(scaled, MPFR_RNDN);
  int32_t biased = static_cast<int32_t>(e) - 1 + BIAS;
  if (biased <= 0) {  // a denormal
    m >>= 1 - biased;
    biased = 0;
  }
  return {static_cast<uint16_t>(sign | biased), m};
}

// Rounds what `op` computes into the format, denormals and overflow included.
template <typename Op>
void in_format(const Format& f, mpfr_ptr r, Op op) {
  const mpfr_exp_t old_min = mpfr_get_emin(), old_max = mpfr_get_emax();
  mpfr_set_emin(EXTENDED.emin);  // wide enough for every operand
  mpfr_set_emax(EXTENDED.emax);
  int inexact = op(r);
  mpfr_set_emin(f.emin);
  mpfr_set_emax(f.emax);
  inexact = mpfr_check_range(r, inexact, MPFR_RNDN);
  mpfr_subnormalize(r, inexact, MPFR_RNDN);
  mpfr_set_emin(old_min);
  mpfr_set_emax(old_max);
}

bool is_nan(Bits b) { return (b.sign_exponent & 0x7FFF) == 0x7FFF && (b.significand << 1) != 0; }
Bits quieted(Bits b) { return {b.sign_exponent, b.significand | uint64_t{1} << 62}; }

// What the x87 gives for NaN operands, by Intel's rules for its QNaN
// results: of a NaN and a number, the NaN; of a quiet and a signalling NaN,
// the quiet one; of two alike, the larger significand, and of two equal
// significands the positive one; quieted in every case. The sign stays the
// NaN's own, a subtraction's second operand too.
Bits nan_result(Bits x, Bits y) {
  if (!is_nan(x)) return quieted(y);
  if (!is_nan(y)) return quieted(x);
  const bool x_quiet = x.significand >> 62 & 1, y_quiet = y.significand >> 62 & 1;
  if (x_quiet != y_quiet) return x_quiet ? x : y;
  if (x.significand != y.significand) return quieted(x.significand > y.significand ? x : y);
  return quieted(x.sign_exponent & 0x8000 ? y : x);
}

enum class Op { Add, Subtract, Multiply, Divide, SquareRoot, Store32, ToDouble, ToInt32 };
struct Operation {
  const char* name;
  Op op;
};

// The reference's answer, as bits of the result's own type.
uint64_t reference(Op op, Bits x, Bits y, Bits& extended) {
  const bool two_operands = op == Op::Add || op == Op::Subtract || op == Op::Multiply || op == Op::Divide;
  if ((two_operands && (is_nan(x) || is_nan(y))) || (op == Op::SquareRoot && is_nan(x))) {
    extended = op == Op::SquareRoot ? quieted(x) : nan_result(x, y);
    return 0;
  }
  Number a(64), b(64), r(64);
  set(a, x);
  set(b, y);
  switch (op) {
    case Op::Add: in_format(EXTENDED, r, [&](mpfr_ptr t) { return mpfr_add(t, a, b, MPFR_RNDN); }); break;
    case Op::Subtract: in_format(EXTENDED, r, [&](mpfr_ptr t) { return mpfr_sub(t, a, b, MPFR_RNDN); }); break;
    case Op::Multiply: in_format(EXTENDED, r, [&](mpfr_ptr t) { return mpfr_mul(t, a, b, MPFR_RNDN); }); break;
    case Op::Divide: in_format(EXTENDED, r, [&](mpfr_ptr t) { return mpfr_div(t, a, b, MPFR_RNDN); }); break;
    case Op::SquareRoot: in_format(EXTENDED, r, [&](mpfr_ptr t) { return mpfr_sqrt(t, a, MPFR_RNDN); }); break;
    case Op::Store32: {
      Number s(SINGLE.precision);
      in_format(SINGLE, s, [&](mpfr_ptr t) { return mpfr_set(t, a, MPFR_RNDN); });
      return bits_of(mpfr_nan_p(s.get()) ? std::numeric_limits<float>::quiet_NaN() : mpfr_get_flt(s, MPFR_RNDN));
    }
    case Op::ToDouble: {
      Number d(DOUBLE.precision);
      in_format(DOUBLE, d, [&](mpfr_ptr t) { return mpfr_set(t, a, MPFR_RNDN); });
      return bits_of(mpfr_nan_p(d.get()) ? std::numeric_limits<double>::quiet_NaN() : mpfr_get_d(d, MPFR_RNDN));
    }
    case Op::ToInt32: {
      if (mpfr_nan_p(a.get()) || mpfr_inf_p(a.get())) return static_cast<uint32_t>(INT32_MIN);
      mpfr_rint(r, a, MPFR_RNDN);
      if (mpfr_cmp_si(r, INT32_MIN) < 0 || mpfr_cmp_si(r, INT32_MAX) > 0) return static_cast<uint32_t>(INT32_MIN);
      return static_cast<uint32_t>(static_cast<int32_t>(mpfr_get_si(r, MPFR_RNDN)));
    }
  }
  extended = extended_of(r);
  return 0;
}

uint64_t soft(Op op, Bits x, Bits y, Bits& extended) {
  const SoftExt a = soft_of(x), b = soft_of(y);
  switch (op) {
    case Op::Add: extended = bits_of(a + b); break;
    case Op::Subtract: extended = bits_of(a - b); break;
    case Op::Multiply: extended = bits_of(a * b); break;
    case Op::Divide: extended = bits_of(a / b); break;
    case Op::SquareRoot: extended = bits_of(a.sqrt()); break;
    case Op::Store32: return bits_of(a.to_float());
    case Op::ToDouble: return bits_of(a.to_double());
    case Op::ToInt32: return static_cast<uint32_t>(a.to_int32());
  }
  return 0;
}

class Reference : public testing::TestWithParam<Operation> {};

// A store of a NaN must give a NaN (the payload's top is the x87 test's
// business); an invalid operation the default NaN.
TEST_P(Reference, EveryOperandAsTheReference) {
  const Op op = GetParam().op;
  Operands operands(0xAB00u + static_cast<unsigned>(op));
  const uint64_t count = operand_count("VELMIC_REFERENCE_OPERANDS", 200000);
  const std::vector<Bits> specials = special_values();
  const uint64_t pairs = specials.size() * specials.size();  // first every special value with every other
  uint64_t mismatches = 0;
  for (uint64_t i = 0; i < pairs + count; ++i) {
    Bits x = operands.any(), y = operands.any();
    if (i < pairs) {
      x = specials[i / specials.size()];
      y = specials[i % specials.size()];
    } else if (i % 4 == 0) {
      if (op == Op::Add || op == Op::Subtract) operands.add_tie(x, y);
      if (op == Op::Multiply) operands.multiply_tie(x, y);
      if (op == Op::SquareRoot) x = operands.square_or_near();
    }
    Bits soft_extended{}, reference_extended{};
    const uint64_t s = soft(op, x, y, soft_extended), r = reference(op, x, y, reference_extended);
    bool same = s == r && soft_extended == reference_extended;
    if (op == Op::Store32) same = s == r || (std::isnan(float_of(static_cast<uint32_t>(s))) && std::isnan(float_of(static_cast<uint32_t>(r))));
    if (op == Op::ToDouble) {
      double ds, dr;
      std::memcpy(&ds, &s, 8);
      std::memcpy(&dr, &r, 8);
      same = s == r || (std::isnan(ds) && std::isnan(dr));
    }
    if (!same && ++mismatches <= 10)
      ADD_FAILURE() << GetParam().name << " " << hex(x) << " " << hex(y) << ": soft " << hex(soft_extended) << " "
                    << std::hex << s << ", reference " << hex(reference_extended) << " " << r;
  }
  EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(SoftExt, Reference,
                         testing::Values(Operation{"Add", Op::Add}, Operation{"Subtract", Op::Subtract},
                                         Operation{"Multiply", Op::Multiply}, Operation{"Divide", Op::Divide},
                                         Operation{"SquareRoot", Op::SquareRoot}, Operation{"Store32", Op::Store32},
                                         Operation{"ToDouble", Op::ToDouble}, Operation{"ToInt32", Op::ToInt32}),
                         [](const testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

// The x87's pi: 66 bits.
void set_x87_pi(mpfr_ptr pi) {
  mpfr_set_uj_2exp(pi, 0x243F6A8885A308D3u, -64, MPFR_RNDN);
  mpfr_add_ui(pi, pi, 3, MPFR_RNDN);
}

// FSINCOS's values for a float32 angle: |x| = k pi/2 + y exactly with the
// 66-bit pi and |y| <= pi/4, then the sine and cosine of y correctly rounded
// to 64 bits, turned to x's quadrant.
void reference_sincos(float angle, Bits& sine, Bits& cosine) {
  Number x(256), half_pi(256), k(256), y(256), s(64), c(64);
  set_x87_pi(half_pi);
  mpfr_div_2ui(half_pi, half_pi, 1, MPFR_RNDN);
  mpfr_set_flt(x, angle, MPFR_RNDN);
  const bool negative = mpfr_signbit(x.get());
  mpfr_abs(x, x, MPFR_RNDN);
  mpfr_div(k, x, half_pi, MPFR_RNDN);
  mpfr_rint(k, k, MPFR_RNDN);  // never a tie: x has 24 bits, pi/2 66
  mpfr_mul(y, k, half_pi, MPFR_RNDN);  // exact in 256 bits
  mpfr_sub(y, x, y, MPFR_RNDN);
  mpfr_sin_cos(s, c, y, MPFR_RNDN);
  const unsigned quadrant = static_cast<unsigned>(mpfr_get_ui(k, MPFR_RNDN) & 3);
  Number sin_x(64), cos_x(64);
  switch (quadrant) {
    case 0: mpfr_set(sin_x, s, MPFR_RNDN), mpfr_set(cos_x, c, MPFR_RNDN); break;
    case 1: mpfr_set(sin_x, c, MPFR_RNDN), mpfr_neg(cos_x, s, MPFR_RNDN); break;
    case 2: mpfr_neg(sin_x, s, MPFR_RNDN), mpfr_neg(cos_x, c, MPFR_RNDN); break;
    default: mpfr_neg(sin_x, c, MPFR_RNDN), mpfr_set(cos_x, s, MPFR_RNDN); break;
  }
  if (negative) mpfr_neg(sin_x, sin_x, MPFR_RNDN);
  sine = extended_of(sin_x);
  cosine = extended_of(cos_x);
}

void expect_correctly_rounded(const std::vector<float>& angles, size_t first, size_t step, const char* what) {
  uint64_t mismatches = 0;
  for (size_t i = first; i < angles.size(); i += step) {
    Bits rs, rc;
    reference_sincos(angles[i], rs, rc);
    SoftExt s, c;
    SoftExt(angles[i]).sincos(s, c);
    if ((bits_of(s) == rs && bits_of(c) == rc) || ++mismatches > 10) continue;
    ADD_FAILURE() << what << " " << i << " (" << angles[i] << "): sine " << hex(bits_of(s)) << " vs " << hex(rs)
                  << ", cosine " << hex(bits_of(c)) << " vs " << hex(rc);
  }
  EXPECT_EQ(mismatches, 0u) << what;
}

TEST(SinCos, CorrectlyRoundedForEveryModelAngle) {
  const std::vector<float> angles = model_angles();
  ASSERT_EQ(angles.size(), 361u);
  expect_correctly_rounded(angles, 0, 1, "model angle");
}

// The light's first 10^6 angles either way, in shards that run side by side.
constexpr int LIGHT_PRESSES = 1000000, SHARDS = 8;
class LightAngles : public testing::TestWithParam<int> {};

TEST_P(LightAngles, CorrectlyRoundedForTheFirstMillionEitherWay) {
  const int presses = static_cast<int>(operand_count("VELMIC_LIGHT_PRESSES", LIGHT_PRESSES));
  for (bool up : {true, false}) expect_correctly_rounded(light_angles(presses, up), GetParam(), SHARDS, up ? "up" : "down");
}

INSTANTIATE_TEST_SUITE_P(SinCos, LightAngles, testing::Range(0, SHARDS));

// Far out, where the reduction has the most to do, and the edges of what it takes.
TEST(SinCos, ReductionAtTheEdges) {
  std::vector<float> angles;
  for (float a : {1e-30f, 1.4e-45f, 2.3e-10f, 0.785398f, 0.7853982f, 1.5707963f, 3.1415927f, 1e5f, 524287.9f,
                  1e9f, 4e18f, 9.2e18f})
    angles.insert(angles.end(), {a, -a});
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t u = rng() % 0x5F000000u;  // |x| < 2^63
    angles.push_back(float_of(u | (rng() & 0x80000000u)));
  }
  expect_correctly_rounded(angles, 0, 1, "angle");
  SoftExt s, c;
  SoftExt(std::numeric_limits<float>::infinity()).sincos(s, c);
  EXPECT_EQ(hex(bits_of(s)), "FFFF:C000000000000000");
  EXPECT_EQ(hex(bits_of(c)), "FFFF:C000000000000000");
  SoftExt(-0.0f).sincos(s, c);
  EXPECT_EQ(hex(bits_of(s)), "8000:0000000000000000");
  EXPECT_EQ(hex(bits_of(c)), "3FFF:8000000000000000");
}

}  // namespace
}  // namespace velmic::test
