// The fast ways of doing a stage's work against the plain ones they stand
// for: the results must agree to the bit, since frames may not change.
#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "fpu.h"
#include "proc/gouraud.h"
#include "proc/kamera.h"
#include "proc/light.h"
#include "proc/obrotyf.h"
#include "proc/qsort.h"
#include "frame_before_a_gap.h"
#include "paths.h"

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

// The kernels of every wide path against the plain ways they stand for.
class WideKernels : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!runs_here(GetParam())) GTEST_SKIP() << name_of(GetParam()) << " does not run here";
    k = kernels_for(GetParam());
    ASSERT_NE(k, nullptr);
  }
  const Kernels* k = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Paths, WideKernels, testing::ValuesIn(test::WIDE_PATHS), test::path_test_name);

// Both ways of counting ranks against a plain count, with ties, 0 beside -0,
// NaN and the NaN padding.
TEST_P(WideKernels, RankCounts) {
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
    k->ranks_of(keys, n, groups, counted);
    ASSERT_TRUE(std::equal(expected, expected + n, counted)) << "round " << round << ", wide";
  }
}

// The rasteriser's span set-up and fill, plain and wide, on edges from the
// sphere's kind to any 32-bit values, over any stretch of rows, and spans
// up to the frame's last byte.
TEST_P(WideKernels, Spans) {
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
    k->set_up_spans(a, b, t0, row, rows, *wide);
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
    k->fill_spans(wide_frame.data(), *plain);
    ASSERT_TRUE(frame == wide_frame) << "round " << round;
  }
  // Random edges all but never reach the frame's last bytes: spans of every
  // width that end there, on frames with nothing behind them.
  test::FrameBeforeAGap plain_frame, wide_frame;
  ASSERT_TRUE(plain_frame.data() && wide_frame.data());
  constexpr int32_t TAIL = 96;  // the bytes the spans are in
  for (int i = 0; i < SCREEN_BYTES; ++i) plain_frame.data()[i] = wide_frame.data()[i] = static_cast<uint8_t>(i);
  auto last = std::make_unique<Spans>();
  for (int32_t offset = SCREEN_BYTES - TAIL; offset < SCREEN_BYTES; ++offset)
    for (int32_t width = 1; width <= SCREEN_BYTES - offset; ++width) {
      last->count = 1;
      last->offset[0] = offset;
      last->width[0] = width;
      last->colour[0] = rng();
      last->step[0] = rng() % 0x2000;
      fill_spans(plain_frame.data(), *last);
      k->fill_spans(wide_frame.data(), *last);
      ASSERT_EQ(std::memcmp(plain_frame.data(), wide_frame.data(), SCREEN_BYTES), 0) << offset << " + " << width;
    }
}

// The eight-vertex lighting against LICZKOLOR of the differences taken
// the extended way: every lane it is sure of holds the 80-bit rounded
// value, and a light on the vertex (0/0) is never sure. Inputs: the
// sphere's kind with a light anywhere near; and, with the light at the
// origin, differences of any magnitude, and zeros.
TEST_P(WideKernels, EightVertexColoursMatchLiczkolor) {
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
    const float at[3] = {kind == 0 ? near(rng) : 0.0f, kind == 0 ? near(rng) : 0.0f, kind == 0 ? near(rng) : 0.0f};
    PUNKT3D points[VERTEX_LANES], normals[VERTEX_LANES];
    for (int i = 0; i < VERTEX_LANES; ++i) points[i] = {value(), value(), value()}, normals[i] = {value(), value(), value()};
    if (round % 7 == 0) points[1] = points[6] = {at[0], at[1], at[2]};  // the light on vertices 1 and 6
    int32_t rounded[VERTEX_LANES];
    const unsigned sure = k->rounded_colours(points, normals, at, rounded);
    for (int i = 0; i < VERTEX_LANES; ++i) {
      Light light;
      light.SXP = fpu::store32(ext(at[0]) - ext(points[i].x));
      light.SYP = fpu::store32(ext(at[1]) - ext(points[i].y));
      light.SZP = fpu::store32(ext(at[2]) - ext(points[i].z));
      light.NXP = normals[i].x, light.NYP = normals[i].y, light.NZP = normals[i].z;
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

// The eight-point projection against CAMERA: every point it is sure of is
// in front of the eye with CAMERA's pixel; points on or behind the eye
// plane and ones off the int32 range never are. Inputs: the sphere's kind,
// anywhere near the eye, and any magnitude.
TEST_P(WideKernels, EightPointProjectionMatchesCamera) {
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
    PUNKT3D src[VERTEX_LANES];
    for (PUNKT3D& p : src) p = {value(), value(), value()};
    if (round % 5 == 0) src[2].z = src[7].z = kamera.ZE;  // on the eye plane
    PUNKT2D fast[VERTEX_LANES]{};
    const unsigned sure = k->project_eight(kamera.basis(), src, fast);
    for (int i = 0; i < VERTEX_LANES; ++i) {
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

// The three turns in double against the extended ones, about X
// store32(a c - b s) and store32(a s + b c), then about Y and Z as
// ROTACJAY and ROTACJAZ turn: every point the kernel is sure of gets
// exactly those bits, every other is left alone and listed. Points of the
// sphere's kind, of any magnitude (subnormal results and overflow among
// them), zeros, infinities and NaN at random angles; and points and angles
// made so that the first turn's a c - b s lands on or a hair beside a
// float32 rounding midpoint, where the double value alone rounds the other
// way about half the time.
TEST_P(WideKernels, TurnMatchesTheExtendedTurn) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> angle(-7.0f, 7.0f), unit(-1.0f, 1.0f), exponent(-150.0f, 128.0f);
  const float specials[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1e-45f, -3e38f};
  // The made ones: (a, b) = +-(a0, b0) * 2^j, s small, and c = (m + b0 s) / a0
  // in extended precision, m being the midpoint between two float32 values a
  // few steps below a0; then c is put off it by a few units of its last
  // place or none, which its nearest double cannot show.
  auto midpoint_cosine = [&](float a0, float b0, ext s) {
    float f = a0;
    for (uint32_t steps = 1 + rng() % 1000; steps > 0; --steps) f = std::nextafter(f, 0.0f);
    const ext m = (ext(f) + ext(std::nextafter(f, 2 * f))) / ext(2.0f);
    const float hair[] = {0.0f, 0x1p-58f, -0x1p-58f, 0x1p-61f, -0x1p-61f};
    return (m + ext(b0) * s) / ext(a0) + ext(hair[rng() % std::size(hair)]);
  };
  constexpr int POINTS = 19;  // a group of sixteen (or two of eight) and a part one
  int sure_points = 0, sphere_points = 0, sure_sphere_points = 0, mismatches_avoided = 0;
  for (int round = 0; round < 20000; ++round) {
    const int kind = round % 4;  // sphere, any magnitude, specials, made
    const float a0 = 0.5f + std::fabs(unit(rng)) / 2, b0 = unit(rng);
    ext s, c, sy, cy, sz, cz;
    if (kind == 3) {
      s = ext(std::ldexp(unit(rng), -30));
      c = midpoint_cosine(a0, b0, s);
    } else {
      fpu::sincos(ext(angle(rng)), s, c);
    }
    fpu::sincos(ext(angle(rng)), sy, cy);
    fpu::sincos(ext(angle(rng)), sz, cz);
    auto value = [&]() -> float {
      if (kind == 1) return std::ldexp(unit(rng), static_cast<int>(exponent(rng)));
      if (kind == 2 && rng() % 3 == 0) return specials[rng() % std::size(specials)];
      return unit(rng);
    };
    std::array<PUNKT3D, POINTS> points;
    for (PUNKT3D& p : points) {
      p = {value(), value(), value()};
      if (kind != 3) continue;
      const float scale = std::ldexp(rng() % 2 ? 1.0f : -1.0f, static_cast<int>(rng() % 40) - 20);
      p.y = a0 * scale, p.z = b0 * scale;
    }
    std::array<PUNKT3D, POINTS> turned = points;
    uint16_t unsure[POINTS];
    const double cosines[3] = {fpu::to_double(c), fpu::to_double(cy), fpu::to_double(cz)};
    const double sines[3] = {fpu::to_double(s), -fpu::to_double(sy), fpu::to_double(sz)};
    const int listed = k->turn_three(turned.data(), POINTS, cosines, sines, unsure);
    ASSERT_LE(listed, POINTS);
    std::array<bool, POINTS> is_listed{};
    for (int i = 0; i < listed; ++i) is_listed[unsure[i]] = true;
    const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    for (int i = 0; i < POINTS; ++i) {
      const float a = points[i].y, b = points[i].z;
      const float u = fpu::store32(ext(a) * c - ext(b) * s), v = fpu::store32(ext(a) * s + ext(b) * c);
      const ext x = points[i].x;  // ROTACJAY, then ROTACJAZ
      const float x2 = fpu::store32(x * cy + ext(v) * sy), z2 = fpu::store32(ext(v) * cy - x * sy);
      const float x3 = fpu::store32(ext(x2) * cz - ext(u) * sz), y3 = fpu::store32(ext(x2) * sz + ext(u) * cz);
      const PUNKT3D expected = is_listed[i] ? points[i] : PUNKT3D{x3, y3, z2};
      ASSERT_EQ(bits(turned[i].x), bits(expected.x)) << "round " << round << ", point " << i;
      ASSERT_EQ(bits(turned[i].y), bits(expected.y)) << "round " << round << ", point " << i << ", listed " << is_listed[i];
      ASSERT_EQ(bits(turned[i].z), bits(expected.z)) << "round " << round << ", point " << i << ", listed " << is_listed[i];
      sure_points += !is_listed[i];
      if (kind == 0) ++sphere_points, sure_sphere_points += !is_listed[i];
      const double cd = fpu::to_double(c), sd = fpu::to_double(s);
      const float u_double = static_cast<float>(static_cast<double>(a) * cd - static_cast<double>(b) * sd);
      const float v_double = static_cast<float>(static_cast<double>(a) * sd + static_cast<double>(b) * cd);
      mismatches_avoided += (bits(u_double) != bits(u) && u == u) || (bits(v_double) != bits(v) && v == v);
    }
  }
  // The double value alone would have gone wrong, and was not taken.
  EXPECT_GT(mismatches_avoided, 100);
  EXPECT_GT(sure_sphere_points, sphere_points * 99 / 100);  // the fast way does nearly all the work
  std::printf("%d of %d points sure; of the sphere's kind %d of %d; %d the double value alone gets wrong\n",
              sure_points, 20000 * POINTS, sure_sphere_points, sphere_points, mismatches_avoided);
}

// turn_all on every path against ROTACJAX one point at a time.
class EveryPath : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!runs_here(GetParam())) GTEST_SKIP() << name_of(GetParam()) << " does not run here";
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, testing::ValuesIn(test::ALL_PATHS), test::path_test_name);

TEST_P(EveryPath, TurningAllPointsMatchesTurningEachPoint) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831855f), coordinate(-3.0f, 3.0f);
  for (int round = 0; round < 200; ++round) {
    Obrotyf one, all;
    all.wide = kernels_for(GetParam());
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

}  // namespace
}  // namespace velmic
