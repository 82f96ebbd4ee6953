// The fast ways of doing a stage's work against the plain ones they stand
// for: the results must agree to the bit, since frames may not change.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "fpu.h"
#include "proc/obrotyf.h"
#include "proc/qsort.h"

namespace velmic {
namespace {

using fpu::ext;

TEST(FastPaths, ToInt32RoundsToEvenAndGivesIndefiniteOutOfRange) {
  struct Case {
    ext v;
    int32_t n;
  };
  const ext inf = std::numeric_limits<ext>::infinity();
  const Case cases[] = {
      {0.5L, 0},          {1.5L, 2},           {2.5L, 2},          {-0.5L, 0},
      {-1.5L, -2},        {-2.5L, -2},         {0.4999L, 0},       {-7.5000001L, -8},
      {2147483647.0L, INT32_MAX},              {2147483647.4L, INT32_MAX},
      {2147483647.5L, INT32_MIN},              {2147483648.0L, INT32_MIN},
      {-2147483648.0L, INT32_MIN},             {-2147483648.5L, INT32_MIN},
      {-2147483647.5L, INT32_MIN},             {-2147483646.5L, -2147483646},
      {1e30L, INT32_MIN}, {-1e30L, INT32_MIN}, {inf, INT32_MIN},   {-inf, INT32_MIN},
      {std::numeric_limits<ext>::quiet_NaN(), INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(fpu::to_int32(c.v), c.n) << static_cast<double>(c.v);
}

}  // namespace
}  // namespace velmic
