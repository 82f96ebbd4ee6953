// The depth key's sum of three floats in double against the extended way:
// wherever the double way answers it must give the extended way's bits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "fpu.h"

namespace velmic {
namespace {

using fpu::ext;

float extended_sum(float a, float b, float c) { return fpu::store32((ext(a) + ext(b)) + ext(c)); }

uint32_t biased(float v) { return std::max<uint32_t>((std::bit_cast<uint32_t>(v) >> 23) & 0xFF, 1); }

// Checks one triple; returns whether the double way answered.
bool check(float a, float b, float c) {
  float sum = 12345.0f;
  const bool sure = fpu::sum3_in_double(a, b, c, sum);
  if (sure) {
    EXPECT_EQ(std::bit_cast<uint32_t>(sum), std::bit_cast<uint32_t>(extended_sum(a, b, c)))
        << std::hexfloat << a << " + " << b << " + " << c;
  } else {
    EXPECT_EQ(sum, 12345.0f);
  }
  const uint32_t high = std::max({biased(a), biased(b), biased(c)}), low = std::min({biased(a), biased(b), biased(c)});
  if (high < 0xFF && high - low <= 27) {
    EXPECT_TRUE(sure) << std::hexfloat << a << " + " << b << " + " << c;
  }
  return sure;
}

TEST(Sum3InDouble, RandomTriplesAcrossTheExponentWindow) {
  std::mt19937 rng(1234);
  int answered = 0, tries = 0;
  for (int width = 0; width <= 40; ++width)
    for (int n = 0; n < 20000; ++n, ++tries) {
      const int base = static_cast<int>(rng() % 200) + 10;
      float v[3];
      for (float& x : v) {
        const uint32_t exponent = base + (width == 0 ? 0 : rng() % (width + 1));
        // Significands with long runs of zeros make ties and near ties.
        uint32_t significand = rng() & 0x7FFFFF;
        if (rng() % 2) significand &= rng() % 2 ? 0x7FF000 : 0x400001;
        x = std::bit_cast<float>(static_cast<uint32_t>((rng() % 2) << 31 | exponent << 23 | significand));
      }
      answered += check(v[0], v[1], v[2]);
    }
  EXPECT_GT(answered, tries / 2);
}

// 1 + 2^-24 is halfway between two floats; a tiny third term decides. In
// double the term past 2^-53 is lost and the tie goes to even, in extended
// it is kept: the double way must not answer there.
TEST(Sum3InDouble, TiesDecidedByATinyTerm) {
  for (int k = 30; k <= 100; ++k)
    for (float sign : {1.0f, -1.0f}) {
      const float tiny = sign * std::ldexp(1.0f, -k);
      check(1.0f, std::ldexp(1.0f, -24), tiny);
      check(std::ldexp(1.0f, -24), tiny, 1.0f);
      check(-1.0f, -std::ldexp(1.0f, -24), tiny);
      check(1.0f + std::ldexp(1.0f, -23), std::ldexp(1.0f, -24), tiny);
    }
  float sum;
  EXPECT_FALSE(fpu::sum3_in_double(1.0f, std::ldexp(1.0f, -24), std::ldexp(1.0f, -54), sum));
  EXPECT_NE(static_cast<float>((1.0 + std::ldexp(1.0, -24)) + std::ldexp(1.0, -54)),
            extended_sum(1.0f, std::ldexp(1.0f, -24), std::ldexp(1.0f, -54)));
}

TEST(Sum3InDouble, ZerosSubnormalsCancellationAndSpecials) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float denorm = std::numeric_limits<float>::denorm_min(), least = std::numeric_limits<float>::min();
  const float values[] = {0.0f, -0.0f, denorm, -denorm, 3 * denorm, least, -least, least - denorm,
                          1.0f, -1.0f, 1.5f, std::ldexp(1.0f, 27), std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max(), inf, -inf, nan};
  for (float a : values)
    for (float b : values)
      for (float c : values) check(a, b, c);
  float sum;
  EXPECT_FALSE(fpu::sum3_in_double(inf, 1.0f, 1.0f, sum));
  EXPECT_FALSE(fpu::sum3_in_double(nan, 1.0f, 1.0f, sum));
  // Overflow past the largest float: the same infinity both ways.
  const float big = std::numeric_limits<float>::max();
  EXPECT_TRUE(fpu::sum3_in_double(big, big, big, sum));
  EXPECT_EQ(sum, inf);
}

}  // namespace
}  // namespace velmic
