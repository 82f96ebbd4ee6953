// The software extended precision against the x87 itself: every operation
// on millions of operands, most of them made hard (ties at each rounding
// step, the edges of float32 and int32, zeros, infinities, NaNs, denormals,
// huge and tiny quotients, exact squares). VELMIC_ARITHMETIC_OPERANDS sets
// how many per operation.
#include <cstdio>
#include <map>

#include "ext_support.h"

#if defined(VELMIC_HAS_X87)

namespace velmic::test {
namespace {

long double hard_of(Bits b) {
  long double v = 0;
  std::memcpy(&v, &b.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&v) + 8, &b.sign_exponent, 2);
  return v;
}
Bits bits_of_hard(long double v) {
  Bits b;
  std::memcpy(&b.significand, &v, 8);
  std::memcpy(&b.sign_exponent, reinterpret_cast<char*>(&v) + 8, 2);
  return b;
}

// One result of either arithmetic, whatever its type.
struct Result {
  uint64_t low = 0;
  uint16_t high = 0;
  bool operator==(const Result&) const = default;
};
Result of(Bits b) { return {b.significand, b.sign_exponent}; }
Result of(SoftExt v) { return of(bits_of(v)); }
Result of(long double v) { return of(bits_of_hard(v)); }
Result of_integer(uint64_t v) { return {v, 0}; }

// The six comparisons as bits, so that NaN and -0 show.
template <typename T>
Result compared(T a, T b) {
  return of_integer((a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4 | (a != b) << 5);
}

enum class Op { Add, Subtract, Multiply, Divide, SquareRoot, Store32, ToDouble, ToInt32, Compare };

struct Operation {
  const char* name;
  Op op;
};

std::pair<Result, Result> both(Op op, Bits x, Bits y) {
  const SoftExt a = soft_of(x), b = soft_of(y);
  const long double ha = hard_of(x), hb = hard_of(y);
  switch (op) {
    case Op::Add: return {of(a + b), of(ha + hb)};
    case Op::Subtract: return {of(a - b), of(ha - hb)};
    case Op::Multiply: return {of(a * b), of(ha * hb)};
    case Op::Divide: return {of(a / b), of(ha / hb)};
    case Op::SquareRoot: return {of(a.sqrt()), of(fpu::x87::sqrt(ha))};
    case Op::Store32: return {of_integer(bits_of(a.to_float())), of_integer(bits_of(fpu::x87::store32(ha)))};
    case Op::ToDouble: return {of_integer(bits_of(a.to_double())), of_integer(bits_of(fpu::x87::to_double(ha)))};
    case Op::ToInt32:
      return {of_integer(static_cast<uint32_t>(a.to_int32())), of_integer(static_cast<uint32_t>(fpu::x87::to_int32(ha)))};
    case Op::Compare: return {compared(a, b), compared(ha, hb)};
  }
  return {};
}

class Hardware : public testing::TestWithParam<Operation> {};

TEST_P(Hardware, EveryOperandAsTheX87) {
  const Op op = GetParam().op;
  fpu::x87::reset();
  uint64_t mismatches = 0, checked = 0;
  const auto check = [&](Bits x, Bits y) {
    const auto [soft, hard] = both(op, x, y);
    ++checked;
    if (soft == hard) return;
    if (++mismatches <= 10)
      ADD_FAILURE() << GetParam().name << " " << hex(x) << " " << hex(y) << ": soft " << std::hex << soft.high << ":"
                    << soft.low << ", x87 " << hard.high << ":" << hard.low;
  };
  const std::vector<Bits> specials = special_values();
  for (Bits x : specials)
    for (Bits y : specials) check(x, y);
  Operands operands(0x5EED0000u + static_cast<unsigned>(op));
  const uint64_t count = operand_count("VELMIC_ARITHMETIC_OPERANDS", 2000000);
  for (uint64_t i = 0; i < count; ++i) {
    Bits x = operands.any(), y = operands.any();
    switch (i % 4) {
      case 0:  // made for this operation
        if (op == Op::Add || op == Op::Subtract) operands.add_tie(x, y);
        if (op == Op::Multiply) operands.multiply_tie(x, y);
        if (op == Op::Divide) {  // a quotient near either end of the range: infinities, denormals
          const bool huge = operands.next64() & 1;
          const auto spread = [&] { return static_cast<int>(operands.next64() % 100); };
          const int ex = huge ? 0x7FFE - spread() : 1 + spread(), ey = huge ? 16383 - spread() : 16383 + spread();
          x.sign_exponent = static_cast<uint16_t>((x.sign_exponent & 0x8000) | ex);
          y.sign_exponent = static_cast<uint16_t>((y.sign_exponent & 0x8000) | ey);
          x.significand |= uint64_t{1} << 63;
          y.significand |= uint64_t{1} << 63;
        }
        if (op == Op::SquareRoot) x = operands.square_or_near();
        break;
      case 1:
        if (op == Op::Compare) y = x;  // equal, or -0 beside +0
        if (op == Op::Compare && (operands.next64() & 1)) y.sign_exponent ^= 0x8000;
        break;
      default: break;
    }
    check(x, y);
  }
  EXPECT_EQ(mismatches, 0u) << "of " << checked;
}

INSTANTIATE_TEST_SUITE_P(SoftExt, Hardware,
                         testing::Values(Operation{"Add", Op::Add}, Operation{"Subtract", Op::Subtract},
                                         Operation{"Multiply", Op::Multiply}, Operation{"Divide", Op::Divide},
                                         Operation{"SquareRoot", Op::SquareRoot}, Operation{"Store32", Op::Store32},
                                         Operation{"ToDouble", Op::ToDouble}, Operation{"ToInt32", Op::ToInt32},
                                         Operation{"Compare", Op::Compare}),
                         [](const testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

// Into extended precision: exact from every float32 (NaNs quieted as FLD
// does), double, int32 and uint64.
TEST(SoftExtHardware, ConversionsInAreExact) {
  std::mt19937_64 rng(77);
  const uint64_t count = operand_count("VELMIC_ARITHMETIC_OPERANDS", 2000000);
  uint64_t mismatches = 0;
  const auto expect = [&](Bits soft, Bits hard, uint64_t input, const char* kind) {
    if (soft == hard) return;
    if (++mismatches <= 10) ADD_FAILURE() << kind << " " << std::hex << input << ": " << hex(soft) << " vs " << hex(hard);
  };
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t r = rng();
    // Float32 patterns: every exponent and class, and the two ends of the fraction.
    const uint32_t f = (i & 1) ? static_cast<uint32_t>(r) : static_cast<uint32_t>(r) & 0x807FFFFFu & (i & 2 ? ~0u : 0x807F0000u);
    const volatile float fv = float_of(f);
    expect(bits_of(SoftExt(float(fv))), bits_of_hard(static_cast<long double>(float(fv))), f, "float");
    const volatile double dv = [&] {
      double d;
      const uint64_t u = (i & 2) ? r : r & 0x800FFFFFFFFFFFFFull;
      std::memcpy(&d, &u, 8);
      return d;
    }();
    expect(bits_of(SoftExt(double(dv))), bits_of_hard(static_cast<long double>(double(dv))), bits_of(double(dv)), "double");
    const volatile int32_t n = static_cast<int32_t>(static_cast<uint32_t>(r >> (i % 32)));
    expect(bits_of(SoftExt(int32_t(n))), bits_of_hard(static_cast<long double>(int32_t(n))), static_cast<uint32_t>(n), "int32");
    const volatile uint64_t u = r >> (i % 64);
    expect(bits_of(SoftExt(uint64_t(u))), bits_of_hard(static_cast<long double>(uint64_t(u))), u, "uint64");
  }
  for (int32_t n : {0, 1, -1, INT32_MAX, INT32_MIN})
    expect(bits_of(SoftExt(n)), bits_of_hard(static_cast<long double>(n)), static_cast<uint32_t>(n), "int32");
  for (uint64_t u : {uint64_t{0}, uint64_t{1}, ~uint64_t{0}, uint64_t{1} << 63})
    expect(bits_of(SoftExt(u)), bits_of_hard(static_cast<long double>(u)), u, "uint64");
  EXPECT_EQ(mismatches, 0u);
}


// FSINCOS against the software's correctly rounded values over the angles
// the program reaches. Processors differ among themselves in the last bit
// where the exact value lies very near a rounding midpoint, so the share
// that agrees is reported rather than required; what must hold is that no
// value is further off than one unit in the last place.
struct Agreement {
  uint64_t angles = 0, both_agree = 0, sine_off = 0, cosine_off = 0;
  std::map<int64_t, uint64_t> ulps;  // size of each difference, how often
  void add(float angle) {
    long double hs, hc;
    fpu::x87::sincos(angle, hs, hc);
    SoftExt s, c;
    SoftExt(angle).sincos(s, c);
    ++angles;
    const int64_t ds = ulps_apart(bits_of(s), bits_of_hard(hs)), dc = ulps_apart(bits_of(c), bits_of_hard(hc));
    both_agree += ds == 0 && dc == 0;
    sine_off += ds != 0;
    cosine_off += dc != 0;
    if (ds != 0) ++ulps[ds];
    if (dc != 0) ++ulps[dc];
  }
  std::string report(const char* what) const {
    std::string r = std::string(what) + ": " + std::to_string(both_agree) + " of " + std::to_string(angles) + " (" +
                    std::to_string(100.0 * static_cast<double>(both_agree) / static_cast<double>(angles)) +
                    "%) agree in both; sine differs for " + std::to_string(sine_off) + ", cosine for " +
                    std::to_string(cosine_off) + ";";
    for (const auto& [size, n] : ulps) r += " " + std::to_string(n) + " by " + std::to_string(size) + " ulp";
    return r;
  }
};

TEST(SoftExtHardware, FsincosAgreementOverTheProgramsAngles) {
  fpu::x87::reset();
  Agreement model, light;
  for (float a : model_angles()) model.add(a);
  const int presses = static_cast<int>(operand_count("VELMIC_LIGHT_PRESSES", 1000000));
  for (bool up : {true, false})
    for (float a : light_angles(presses, up)) light.add(a);
  std::printf("%s\n%s\n", model.report("model angles").c_str(), light.report("light angles").c_str());
  RecordProperty("model", model.report("model angles"));
  RecordProperty("light", light.report("light angles"));
  for (const Agreement* a : {&model, &light})
    for (const auto& [size, n] : a->ulps) EXPECT_LE(size, 1) << n << " values";
}

}  // namespace
}  // namespace velmic::test

#endif
