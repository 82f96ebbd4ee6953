// The fast ways of doing a stage's work against the plain ones they stand
// for: the results must agree to the bit, since frames may not change.
#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "fpu.h"
#include "platform/palette_expand.h"
#include "proc/gouraud.h"
#include "proc/kamera.h"
#include "proc/light.h"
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
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0.5, 0},          {1.5, 2},           {2.5, 2},          {-0.5, 0},
      {-1.5, -2},        {-2.5, -2},         {0.4999, 0},       {-7.5000001, -8},
      {2147483647.0, INT32_MAX},              {2147483647.4, INT32_MAX},
      {2147483647.5, INT32_MIN},              {2147483648.0, INT32_MIN},
      {-2147483648.0, INT32_MIN},             {-2147483648.5, INT32_MIN},
      {-2147483647.5, INT32_MIN},             {-2147483646.5, -2147483646},
      {1e30, INT32_MIN}, {-1e30, INT32_MIN}, {ext(inf), INT32_MIN}, {ext(-inf), INT32_MIN},
      {ext(std::numeric_limits<float>::quiet_NaN()), INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(fpu::to_int32(c.v), c.n) << fpu::to_double(c.v);
}

// SORT against the partitioning alone, on keys that are all different, on
// keys with ties, with 0 beside -0, and with NaN among them.
TEST(FastPaths, SortGivesWhatThePartitioningGives) {
  std::mt19937 rng(2024);
  enum Kind { Distinct, Ties, SignedZeros, WithNaN };
  for (Kind kind : {Distinct, Ties, SignedZeros, WithNaN}) {
    for (int round = 0; round < 500; ++round) {
      const int n = 2 + static_cast<int>(rng() % (FACES - 1));
      std::vector<float> keys(n);
      for (int k = 0; k < n; ++k) {
        switch (kind) {
          case Distinct: keys[k] = static_cast<float>(k) * 0.37f - 20.0f; break;
          case Ties: keys[k] = static_cast<float>(rng() % 40); break;
          case SignedZeros: keys[k] = static_cast<float>(k) + 1.0f; break;
          case WithNaN: keys[k] = static_cast<float>(k) * 0.5f; break;
        }
      }
      std::shuffle(keys.begin(), keys.end(), rng);
      if (kind == SignedZeros) keys[rng() % n] = 0.0f, keys[rng() % n] = -0.0f;
      if (kind == WithNaN) keys[rng() % n] = std::numeric_limits<float>::quiet_NaN();
      Qsort sorted, partitioned;
      for (int k = 0; k < n; ++k)
        sorted.ZBUFFOR[k] = partitioned.ZBUFFOR[k] = ZREKORD{keys[k], static_cast<uint16_t>(k)};
      sorted.SORT(static_cast<uint16_t>(n));
      partitioned.PODZIAL(static_cast<uint16_t>(n));
      for (int k = 0; k < n; ++k) {
        ASSERT_EQ(sorted.ZBUFFOR[k].face, partitioned.ZBUFFOR[k].face) << "kind " << kind << ", n " << n << ", " << k;
        ASSERT_EQ(std::bit_cast<uint32_t>(sorted.ZBUFFOR[k].key), std::bit_cast<uint32_t>(partitioned.ZBUFFOR[k].key));
      }
    }
  }
}

// Both ways of counting ranks against a plain count, with ties, 0 beside -0,
// NaN and the NaN padding.
TEST(FastPaths, RankCountsWithAndWithoutAvx2) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + static_cast<int>(rng() % FACES);
    const int groups = (n + RANK_GROUP - 1) / RANK_GROUP;
    alignas(32) float keys[FACES + RANK_GROUP];
    for (int k = 0; k < groups * RANK_GROUP; ++k)
      keys[k] = k < n ? static_cast<float>(static_cast<int>(rng() % 50) - 25) * 0.5f : std::numeric_limits<float>::quiet_NaN();
    keys[rng() % n] = -0.0f;
    if (round % 3 == 0) keys[rng() % n] = std::numeric_limits<float>::quiet_NaN();
    uint16_t expected[FACES], counted[FACES];
    for (int i = 0; i < n; ++i) {
      int below = 0;
      for (int k = 0; k < n; ++k) below += keys[k] < keys[i];
      expected[i] = static_cast<uint16_t>(below);
    }
    ranks_of(keys, n, groups, counted);
    ASSERT_TRUE(std::equal(expected, expected + n, counted)) << "round " << round;
    if (!__builtin_cpu_supports("avx2")) continue;
    ranks_of_avx2(keys, n, groups, counted);
    ASSERT_TRUE(std::equal(expected, expected + n, counted)) << "round " << round << ", AVX2";
  }
}

// The rasteriser's span set-up and fill, plain and AVX2, on edges from the
// sphere's kind to any 32-bit values, over any stretch of rows, and spans
// up to the frame's last byte.
TEST(FastPaths, SpansWithAndWithoutAvx2) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 rng(17);
  const int32_t ranges[] = {1 << 16, 1 << 20, 1 << 24, INT32_MAX};
  for (int round = 0; round < 4000; ++round) {
    const int32_t range = ranges[round % 4];
    std::uniform_int_distribution<int32_t> value(-range, range), step(-range / 64, range / 64);
    const Edge a{value(rng), value(rng), step(rng), step(rng)}, b{value(rng), value(rng), step(rng), step(rng)};
    const uint32_t t0 = rng() % 70000;
    const auto row = static_cast<int16_t>(rng() % SCREEN_H);
    const uint32_t rows = 1 + rng() % (SCREEN_H - row);
    auto plain = std::make_unique<Spans>(), wide = std::make_unique<Spans>();
    plain->count = wide->count = static_cast<uint32_t>(rng() % 3) * 7;  // after another part's spans
    set_up_spans(a, b, t0, row, rows, *plain);
    set_up_spans_avx2(a, b, t0, row, rows, *wide);
    ASSERT_EQ(plain->count, wide->count);
    for (uint32_t i = wide->count - rows; i < wide->count; ++i) {
      const std::array<uint32_t, 4> p{static_cast<uint32_t>(plain->offset[i]), static_cast<uint32_t>(plain->width[i]),
                                      plain->colour[i], plain->step[i]};
      const std::array<uint32_t, 4> w{static_cast<uint32_t>(wide->offset[i]), static_cast<uint32_t>(wide->width[i]),
                                      wide->colour[i], wide->step[i]};
      ASSERT_EQ(p, w) << "round " << round << ", row " << i;
    }
    std::vector<uint8_t> frame(SCREEN_BYTES), wide_frame(SCREEN_BYTES);
    for (uint8_t& byte : frame) byte = static_cast<uint8_t>(rng());
    wide_frame = frame;
    fill_spans(frame.data(), *plain);
    fill_spans_avx2(wide_frame.data(), *plain);
    ASSERT_TRUE(frame == wide_frame) << "round " << round;
  }
}

// The four-vertex lighting against LICZKOLOR: every lane it is sure of
// holds the 80-bit rounded value, and a light on the vertex (0/0) is never
// sure. Inputs: the sphere's kind, any magnitude, and zeros.
TEST(FastPaths, FourVertexColoursMatchLiczkolor) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> near(-2.0f, 2.0f), exponent(-60.0f, 60.0f);
  int sure_lanes = 0, lanes = 0;
  for (int round = 0; round < 50000; ++round) {
    const int kind = round % 3;
    auto value = [&]() -> float {
      if (kind == 1) return std::ldexp(near(rng), static_cast<int>(exponent(rng)));
      if (kind == 2 && rng() % 4 == 0) return 0.0f;
      return near(rng);
    };
    float s[3][4], n[3][4];
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 4; ++i) s[c][i] = value(), n[c][i] = value();
    if (round % 7 == 0) s[0][1] = s[1][1] = s[2][1] = 0.0f;  // the light on vertex 1
    int32_t rounded[4];
    const unsigned sure = rounded_colours_avx2(s, n, rounded);
    for (int i = 0; i < 4; ++i) {
      Light light;
      light.SXP = s[0][i], light.SYP = s[1][i], light.SZP = s[2][i];
      light.NXP = n[0][i], light.NYP = n[1][i], light.NZP = n[2][i];
      const ext v = light.LICZKOLOR();
      ++lanes;
      if (!(sure >> i & 1)) continue;
      ++sure_lanes;
      ASSERT_FALSE(v != v) << "round " << round << ", lane " << i;
      ASSERT_EQ(rounded[i], fpu::to_int32(v)) << "round " << round << ", lane " << i;
    }
  }
  EXPECT_GT(sure_lanes, lanes * 9 / 10);  // the fast way does most of the work
}

// The four-point projection against CAMERA: every point it is sure of is
// in front of the eye with CAMERA's pixel; points on or behind the eye
// plane and ones off the int32 range never are. Inputs: the sphere's kind,
// anywhere near the eye, and any magnitude.
TEST(FastPaths, FourPointProjectionMatchesCamera) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
  Kamera kamera;
  kamera.LICZWEKTORY(Kamera::PUNKTYKAMERY);
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> sphere(-0.6f, 0.6f), near(-3.0f, 1.0f), exponent(-40.0f, 40.0f);
  int sure_points = 0, points = 0;
  for (int round = 0; round < 50000; ++round) {
    const int kind = round % 3;
    auto value = [&]() -> float {
      if (kind == 0) return sphere(rng);
      if (kind == 1) return near(rng);
      return std::ldexp(near(rng), static_cast<int>(exponent(rng)));
    };
    PUNKT3D src[4];
    for (PUNKT3D& p : src) p = {value(), value(), value()};
    if (round % 5 == 0) src[2].z = kamera.ZE;  // on the eye plane
    PUNKT2D fast[4]{};
    const unsigned sure = kamera.project_four_avx2(src, fast);
    for (int i = 0; i < 4; ++i) {
      PUNKT2D expected{};
      kamera.CAMERA(src[i], expected);
      ++points;
      if (!(sure >> i & 1)) continue;
      ++sure_points;
      ASSERT_NE(expected.x, BEHIND_EYE) << "round " << round << ", point " << i;
      ASSERT_EQ(fast[i].x, expected.x) << "round " << round << ", point " << i;
      ASSERT_EQ(fast[i].y, expected.y) << "round " << round << ", point " << i;
    }
  }
  EXPECT_GT(sure_points, points / 2);  // the fast way does most of the work
}

// turn_all against ROTACJAX one point at a time.
TEST(FastPaths, TurningAllPointsMatchesTurningEachPoint) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831855f), coordinate(-3.0f, 3.0f);
  for (int round = 0; round < 200; ++round) {
    Obrotyf one, all;
    const float ax = angle(rng), ay = angle(rng), az = angle(rng);
    one.set_angles(ax, ay, az);
    all.set_angles(ax, ay, az);
    std::vector<PUNKT3D> points(64);
    for (PUNKT3D& p : points) p = {coordinate(rng), coordinate(rng), coordinate(rng)};
    points[0] = {0.0f, -0.0f, 1e-30f};
    points[1] = {3e38f, -3e38f, 1e-42f};  // overflow to infinity and a subnormal
    std::vector<PUNKT3D> turned = points;
    all.turn_all(turned);
    for (size_t i = 0; i < points.size(); ++i) {
      one.X = points[i].x, one.Y = points[i].y, one.Z = points[i].z;
      one.ROTACJAX();
      ASSERT_EQ(std::bit_cast<uint32_t>(turned[i].x), std::bit_cast<uint32_t>(one.X)) << round << ", " << i;
      ASSERT_EQ(std::bit_cast<uint32_t>(turned[i].y), std::bit_cast<uint32_t>(one.Y)) << round << ", " << i;
      ASSERT_EQ(std::bit_cast<uint32_t>(turned[i].z), std::bit_cast<uint32_t>(one.Z)) << round << ", " << i;
    }
  }
}

// Frames of runs, the expansion's fast case: runs that start and end inside
// a block or on its edges, a block that repeats its predecessor's last index
// only in part, a first block that is not one run.
TEST(FastPaths, ExpandingRunsGivesEveryPixelThroughTheTable) {
  PixelTable table;
  for (uint32_t i = 0; i < 256; ++i) table[i] = 0x9E3779B9u * (i + 1);
  struct Run {
    size_t from;
    uint8_t index;
  };
  const std::vector<std::vector<Run>> frames = {
      {{0, 32}},
      {{0, 7}, {1, 32}, {16, 33}, {31, 32}, {32, 5}, {47, 32}, {63999, 255}},
      {{0, 32}, {100, 200}, {116, 32}, {3000, 0}, {3008, 1}, {3016, 0}, {40000, 32}},
      {{0, 1}, {15, 2}, {16, 2}, {17, 3}, {33, 2}, {48, 3}, {64, 3}},
  };
  for (size_t f = 0; f < frames.size(); ++f) {
    std::array<uint8_t, SCREEN_BYTES> frame{};
    const std::vector<Run>& runs = frames[f];
    for (size_t r = 0; r < runs.size(); ++r) {
      const size_t to = r + 1 < runs.size() ? runs[r + 1].from : frame.size();
      std::fill(frame.begin() + static_cast<long>(runs[r].from), frame.begin() + static_cast<long>(to), runs[r].index);
    }
    std::array<uint32_t, SCREEN_BYTES> pixels;
    pixels.fill(0);
    expand_frame(frame, table, pixels);
    for (size_t k = 0; k < frame.size(); ++k) ASSERT_EQ(pixels[k], table[frame[k]]) << "frame " << f << ", pixel " << k;
  }
}

}  // namespace
}  // namespace velmic
