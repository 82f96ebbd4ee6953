// The rasteriser against a plain one: the same arithmetic written the
// obvious way, with a hardware division everywhere and one byte and one
// addition per pixel. Both draw the same random triangles, one over another,
// and must leave the same frame and the same working state.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>

#include "paths.h"
#include "proc/gouraud.h"

namespace velmic {
namespace {

// The plain rasteriser. Its fields mirror Gouraud's.
struct Plain {
  uint8_t* frame;
  int32_t X1, X2, X3, Y1, Y2, Y3, K1, K2, K3;
  int32_t DX12 = 0, DX13 = 0, DX23 = 0, X12 = 0, X13 = 0, X23 = 0;
  int32_t DK12 = 0, DK13 = 0, DK23 = 0, K12 = 0, K13 = 0, K23 = 0, DK = 0;
  int16_t YA = 0;

  static uint32_t fixed(int32_t v) { return static_cast<uint32_t>(v) << 8; }
  static int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
  static int32_t sub(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
  // Truncating; -2^31 / -1 gives -2^31, and -2^31 / -d what -2^31 / d gives.
  static int32_t divide(int32_t n, int32_t d) {
    if (d < 0) {
      n = static_cast<int32_t>(0u - static_cast<uint32_t>(n));
      d = static_cast<int32_t>(0u - static_cast<uint32_t>(d));
    }
    return n / d;
  }
  static uint32_t steps(int32_t from, int32_t to) {
    const uint32_t low = (static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) & 0xFFFFu;
    return low == 0 ? 0x10000u : low;
  }

  void draw() {
    auto exchange = [](int32_t& xa, int32_t& ya, int32_t& ka, int32_t& xb, int32_t& yb, int32_t& kb) {
      if (ya > yb) std::swap(xa, xb), std::swap(ya, yb), std::swap(ka, kb);
    };
    exchange(X1, Y1, K1, X3, Y3, K3);
    exchange(X2, Y2, K2, X3, Y3, K3);
    exchange(X1, Y1, K1, X2, Y2, K2);
    if (static_cast<uint32_t>(Y3) - static_cast<uint32_t>(Y1) >= 0x80000000u) return;
    if (Y2 != Y1) {
      const int32_t rows = sub(Y2, Y1);
      DX12 = divide(sub(fixed(X2), fixed(X1)), rows);
      DK12 = divide(sub(fixed(K2), fixed(K1)), rows);
    }
    if (Y1 != Y3) {
      const int32_t rows = sub(Y1, Y3);
      X12 = X13 = static_cast<int32_t>(fixed(X1));
      K12 = K13 = static_cast<int32_t>(fixed(K1));
      DX13 = divide(sub(fixed(X1), fixed(X3)), rows);
      DK13 = divide(sub(fixed(K1), fixed(K3)), rows);
    }
    if (Y2 != Y3) {
      const int32_t rows = sub(Y2, Y3);
      X23 = static_cast<int32_t>(fixed(X2));
      K23 = static_cast<int32_t>(fixed(K2));
      DX23 = divide(sub(fixed(X2), fixed(X3)), rows);
      DK23 = divide(sub(fixed(K2), fixed(K3)), rows);
    }
    YA = static_cast<int16_t>(Y1);
    if (Y2 != Y1) {
      for (uint32_t n = steps(Y1, Y2);;) {
        X12 = add(X12, DX12), X13 = add(X13, DX13), K12 = add(K12, DK12), K13 = add(K13, DK13);
        YA = static_cast<int16_t>(YA + 1);
        if (--n == 0) break;
        if (YA > 199) return;
        if (YA >= 0) span(X12, K12, X13, K13);
      }
    }
    if (Y3 == Y2) return;
    for (uint32_t m = steps(Y2, Y3); m != 0; --m) {
      if (YA > 199) return;
      if (YA >= 0) span(X23, K23, X13, K13);
      X23 = add(X23, DX23), X13 = add(X13, DX13), K23 = add(K23, DK23), K13 = add(K13, DK13);
      YA = static_cast<int16_t>(YA + 1);
    }
  }

  void span(int32_t a, int32_t ka, int32_t b, int32_t kb) {
    int16_t xl = static_cast<int16_t>(a >> 8), xr = static_cast<int16_t>(b >> 8);
    if (xl == xr) return;
    if (xl > xr) std::swap(xl, xr), std::swap(ka, kb);
    if (xl >= 319 || xr <= 0) return;
    DK = sub(kb, ka) / (xr - xl);
    if (xr > 319) xr = 319;
    uint32_t k = static_cast<uint32_t>(ka);
    if (xl < 0) k += static_cast<uint32_t>(-xl) * static_cast<uint32_t>(DK), xl = 0;
    for (int x = xl; x < xr; ++x, k += static_cast<uint32_t>(DK)) frame[YA * 320 + x] = static_cast<uint8_t>(k >> 8);
  }
};

struct Region {
  const char* name;
  int32_t x_lo, x_hi, y_lo, y_hi, k_lo, k_hi;
};

// Where the corners fall: the sphere's kind of triangle, tiny ones, ones
// over the screen's edges and its last bytes, spans wider than any table,
// and anything at all.
const Region REGIONS[] = {
    {"sphere", 50, 270, 30, 170, 0, 255},
    {"tiny", 150, 154, 90, 94, 0, 255},
    {"edges", -60, 380, -60, 260, 0, 255},
    {"last row, right end", 290, 400, 185, 215, 0, 255},
    {"wide", -5000, 5000, -400, 600, -2000, 2000},
    {"16-bit", -40000, 40000, -40000, 40000, -100000, 100000},
    {"colours just inside +-2^15", -100, 420, -60, 260, -32768, 32767},  // where the float division is taken as exact
    {"rows round 32768", -100, 420, 32700, 32840, 0, 255},    // where a 16-bit row turns negative
    {"rows round 65536", -100, 420, 65400, 65740, 0, 255},    // and where it comes back to 0
    {"anything", INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
};

// Both tests on every path.
class GouraudReference : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (!runs_here(GetParam())) GTEST_SKIP() << name_of(GetParam()) << " does not run here";
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, GouraudReference, testing::ValuesIn(test::ALL_PATHS), test::path_test_name);

TEST_P(GouraudReference, SameFramesAndStateAsThePlainRasteriser) {
  std::mt19937 rng(99);
  for (const Region& r : REGIONS) {
    std::uniform_int_distribution<int32_t> x(r.x_lo, r.x_hi), y(r.y_lo, r.y_hi), k(r.k_lo, r.k_hi);
    auto frame = std::make_unique<std::array<uint8_t, SCREEN_BYTES>>();
    for (uint8_t& b : *frame) b = static_cast<uint8_t>(rng());
    auto plain_frame = std::make_unique<std::array<uint8_t, SCREEN_BYTES>>(*frame);
    Gouraud g(*frame);
    g.wide = kernels_for(GetParam());
    for (int t = 0; t < 4000; ++t) {
      Plain p{plain_frame->data(), x(rng), x(rng), x(rng), y(rng), y(rng), y(rng), k(rng), k(rng), k(rng)};
      g.X1 = p.X1, g.X2 = p.X2, g.X3 = p.X3, g.Y1 = p.Y1, g.Y2 = p.Y2, g.Y3 = p.Y3;
      g.K1 = p.K1, g.K2 = p.K2, g.K3 = p.K3;
      // Values a part leaves alone must match before the call too.
      p.DX12 = g.DX12, p.DX13 = g.DX13, p.DX23 = g.DX23, p.X12 = g.X12, p.X13 = g.X13, p.X23 = g.X23;
      p.DK12 = g.DK12, p.DK13 = g.DK13, p.DK23 = g.DK23, p.K12 = g.K12, p.K13 = g.K13, p.K23 = g.K23;
      p.DK = g.DK, p.YA = g.YA;
      g.GOURAUDSHADE();
      p.draw();
      const std::array<int32_t, 23> fast{g.X1, g.X2, g.X3, g.Y1, g.Y2, g.Y3, g.K1, g.K2, g.K3, g.DX12, g.DX13, g.DX23,
                                         g.X12, g.X13, g.X23, g.DK12, g.DK13, g.DK23, g.K12, g.K13, g.K23, g.DK, g.YA};
      const std::array<int32_t, 23> plain{p.X1, p.X2, p.X3, p.Y1, p.Y2, p.Y3, p.K1, p.K2, p.K3, p.DX12, p.DX13, p.DX23,
                                          p.X12, p.X13, p.X23, p.DK12, p.DK13, p.DK23, p.K12, p.K13, p.K23, p.DK, p.YA};
      ASSERT_EQ(fast, plain) << r.name << ", triangle " << t;
      ASSERT_TRUE(*frame == *plain_frame) << r.name << ", triangle " << t;
    }
  }
}

// A whole drawing pass at once against GOURAUDSHADE (plain) one triangle
// after another: lists of every length up to a full sphere's, so that the last
// group of eight is anything from one triangle to eight, over the same
// regions of corners.
TEST_P(GouraudReference, DrawingAListGivesWhatEachTriangleInTurnGives) {
  std::mt19937 rng(314);
  for (const Region& r : REGIONS) {
    std::uniform_int_distribution<int32_t> x(r.x_lo, r.x_hi), y(r.y_lo, r.y_hi), k(r.k_lo, r.k_hi);
    for (int round = 0; round < 60; ++round) {
      auto list = std::make_unique<Triangles>();
      list->count = 1 + static_cast<int>(rng() % FACES);
      for (int i = 0; i < list->count; ++i) {
        list->X1[i] = x(rng), list->X2[i] = x(rng), list->X3[i] = x(rng);
        list->Y1[i] = y(rng), list->Y2[i] = y(rng), list->Y3[i] = y(rng);
        list->K1[i] = k(rng), list->K2[i] = k(rng), list->K3[i] = k(rng);
      }
      auto frame = std::make_unique<std::array<uint8_t, SCREEN_BYTES>>();
      for (uint8_t& b : *frame) b = static_cast<uint8_t>(rng());
      auto each_frame = std::make_unique<std::array<uint8_t, SCREEN_BYTES>>(*frame);
      auto all = std::make_unique<Gouraud>(*frame), each = std::make_unique<Gouraud>(*each_frame);
      all->wide = kernels_for(GetParam());
      all->draw_all(*list);
      for (int i = 0; i < list->count; ++i) {
        each->X1 = list->X1[i], each->X2 = list->X2[i], each->X3 = list->X3[i];
        each->Y1 = list->Y1[i], each->Y2 = list->Y2[i], each->Y3 = list->Y3[i];
        each->K1 = list->K1[i], each->K2 = list->K2[i], each->K3 = list->K3[i];
        each->GOURAUDSHADE();
      }
      ASSERT_TRUE(*frame == *each_frame) << r.name << ", round " << round << ", " << list->count << " triangles";
    }
  }
}

}  // namespace
}  // namespace velmic
