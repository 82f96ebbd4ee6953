// The triangle rasteriser: which rows and columns a triangle fills, the exact
// colours of its spans, the corner order it leaves, its wraps, and the
// bounds and colour range that hold for any nine inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gouraud_probe.h"

namespace velmic {
namespace {

using probe::Corner;
using probe::Picture;
using probe::Triangle;

constexpr int32_t MIN = std::numeric_limits<int32_t>::min();
constexpr int32_t MAX = std::numeric_limits<int32_t>::max();
constexpr int NONE = -1;  // as first and last: no row drawn

// Draws t into a zeroed frame and hands back the object, for its working state.
Gouraud& drawn(probe::GuardedFrame& frame, const Triangle& t) { return frame.draw(t, 0); }

struct RowsCase {
  const char* name;
  Triangle t;
  int first, last;  // the rows drawn, or NONE, NONE
};

const RowsCase ROWS_CASES[] = {
    {"sloped", {{{50, 10, 0}, {10, 30, 100}, {90, 60, 200}}}, 11, 59},
    {"flat top drawn", {{{10, 10, 0}, {100, 10, 255}, {50, 60, 128}}}, 10, 59},
    {"flat bottom not drawn", {{{50, 10, 0}, {10, 60, 100}, {100, 60, 200}}}, 11, 59},
    {"flat top one row high", {{{0, 0, 0}, {100, 0, 0}, {50, 1, 0}}}, 0, 0},
    {"flat bottom one row high", {{{50, 0, 0}, {0, 1, 0}, {100, 1, 0}}}, NONE, NONE},
    {"three corners on one row", {{{10, 5, 0}, {100, 5, 0}, {50, 5, 0}}}, NONE, NONE},
    {"top above the screen", {{{100, -50, 0}, {10, 100, 0}, {200, 120, 0}}}, 0, 119},
    {"bottom below the screen", {{{100, 150, 0}, {10, 250, 0}, {200, 300, 0}}}, 151, 199},
    {"apex on row 199", {{{100, 199, 0}, {10, 250, 0}, {200, 300, 0}}}, NONE, NONE},
    {"flat top on row 199", {{{10, 199, 0}, {100, 199, 0}, {50, 250, 0}}}, 199, 199},
    {"flat top on row 200", {{{10, 200, 0}, {100, 200, 0}, {50, 250, 0}}}, NONE, NONE},
    {"covers the screen", {{{-1000, -1000, 0}, {2000, -1000, 0}, {500, 3000, 0}}}, 0, 199},
    {"span from column 319", {{{319, 0, 0}, {400, 0, 0}, {319, 1, 0}}}, NONE, NONE},
    {"span to column 0", {{{-50, 0, 0}, {0, 0, 0}, {-50, 1, 0}}}, NONE, NONE},
    {"one corner behind the eye", {{{100, 50, 0}, {200, 60, 255}, {65535, 65535, 128}}}, 51, 199},
    {"two corners behind the eye", {{{100, 50, 0}, {65535, 65535, 0}, {65535, 65535, 0}}}, NONE, NONE},
    {"three corners behind the eye", {{{65535, 65535, 0}, {65535, 65535, 0}, {65535, 65535, 0}}}, NONE, NONE},
    // Row -65536 is row 0 in 16 bits, and the lower part takes 65,536 steps.
    {"part of 65,536 rows", {{{0, -65536, 0}, {300, -65536, 0}, {150, 0, 0}}}, 0, 199},
    // 65,536 row steps in the upper part; the first row past 199 ends the call.
    {"upper part of 65,536 rows", {{{0, 0, 0}, {8000000, 65536, 0}, {150, 65537, 0}}}, 1, 199},
};

TEST(Gouraud, RowsATriangleFills) {
  for (const RowsCase& c : ROWS_CASES) {
    const Picture p = probe::paint(c.t);
    EXPECT_EQ(p.strays, 0) << c.name;
    for (int y = 0; y < SCREEN_H; ++y)
      EXPECT_EQ(p.row_written(y), c.first <= y && y <= c.last) << c.name << ", row " << y;
  }
}

struct SpanCase {
  const char* name;
  Triangle t;
  int row, first, last;                      // the span's columns on that row
  std::vector<std::pair<int, int>> colours;  // (column, colour) samples
  std::optional<int32_t> dk;                 // set when the span is all that is drawn
};

const SpanCase SPAN_CASES[] = {
    {"sloped, first row", {{{50, 10, 0}, {10, 30, 100}, {90, 60, 200}}}, 11, 48, 49, {}, {}},
    {"sloped, last row", {{{50, 10, 0}, {10, 30, 100}, {90, 60, 200}}}, 59, 87, 88, {}, {}},
    {"flat top edge, right end exclusive",
     {{{10, 10, 0}, {100, 10, 255}, {50, 60, 128}}}, 10, 10, 99, {{10, 0}, {99, 252}}, {}},
    {"flat top one row high", {{{0, 0, 0}, {100, 0, 0}, {50, 1, 0}}}, 0, 0, 99, {}, 0},
    {"left clip carries the colour to column 0",
     {{{-100, 0, 0}, {50, 0, 255}, {-100, 1, 0}}}, 0, 0, 49, {{0, 169}, {49, 253}}, 435},
    {"rising by 255 per pixel",
     {{{0, 0, 0}, {256, 0, 255}, {0, 1, 0}}}, 0, 0, 255, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {255, 254}}, 255},
    {"falling by 255 per pixel",
     {{{256, 0, 0}, {0, 0, 255}, {256, 1, 0}}}, 0, 0, 255, {{0, 255}, {1, 254}, {255, 0}}, -255},
    {"short edge at x = -0.5 is column -1",
     {{{0, 0, 0}, {-1, 2, 0}, {4, 2, 255}}}, 1, 0, 1, {{0, 42}, {1, 85}}, 10880},
    {"behind the eye, row 199", {{{100, 50, 0}, {200, 60, 255}, {65535, 65535, 128}}}, 199, 248, 318, {}, {}},
    {"span from column 318 to 319", {{{318, 0, 0}, {319, 0, 0}, {318, 1, 0}}}, 0, 318, 318, {{318, 0}}, 0},
    // DK over the unclipped width: 65,280 / 4,682.
    {"span from column 318 far right", {{{318, 0, 0}, {5000, 0, 255}, {318, 1, 0}}}, 0, 318, 318, {{318, 0}}, 13},
    {"span from far left to column 1", {{{-50, 0, 0}, {1, 0, 0}, {-50, 1, 0}}}, 0, 0, 0, {{0, 0}}, 0},
    // 65,535 pixels wide: DK = 256,000 / 65,535 = 3; column 0 carries
    // 32,768 * 3 = 98,304, whose bits 8..15 are 128.
    {"widest span, colour is bits 8..15",
     {{{-32768, 0, 0}, {32767, 0, 1000}, {-32768, 1, 0}}}, 0, 0, 318, {{0, 128}, {318, 131}}, 3},
};

TEST(Gouraud, SpansColumnsAndColours) {
  for (const SpanCase& c : SPAN_CASES) {
    probe::GuardedFrame frame;
    const Gouraud& g = drawn(frame, c.t);
    const Picture p = probe::paint(c.t);
    EXPECT_EQ(p.strays, 0) << c.name;
    for (int x = 0; x < SCREEN_W; ++x)
      EXPECT_EQ(p.at(x, c.row) != probe::UNTOUCHED, c.first <= x && x <= c.last) << c.name << ", column " << x;
    for (auto [x, colour] : c.colours) EXPECT_EQ(p.at(x, c.row), colour) << c.name << ", column " << x;
    if (c.dk) {
      EXPECT_EQ(p.written(), c.last - c.first + 1) << c.name;
      EXPECT_EQ(g.DK, *c.dk) << c.name;
    }
  }
}

TEST(Gouraud, ScreenCoveringTriangleLeavesColumn319) {
  const Picture p = probe::paint({{{-1000, -1000, 0}, {2000, -1000, 0}, {500, 3000, 0}}});
  EXPECT_EQ(p.written(), 63800);
  EXPECT_EQ(p.strays, 0);  // column 319 counts as a stray
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W - 1; ++x) ASSERT_NE(p.at(x, y), probe::UNTOUCHED) << x << ", " << y;
}

TEST(Gouraud, CollinearCornersLeaveSinglePixels) {
  const Triangle t{{{0, 0, 0}, {33, 50, 0}, {100, 151, 0}}};
  probe::GuardedFrame frame;
  const Gouraud& g = drawn(frame, t);
  EXPECT_EQ(g.DX12, 168);
  EXPECT_EQ(g.DX13, 169);
  const Picture p = probe::paint(t);
  const std::pair<int, int> expected[] = {{22, 35}, {24, 38}, {26, 41}, {28, 44}, {30, 47}};
  EXPECT_EQ(p.written(), 5);
  for (auto [x, y] : expected) EXPECT_EQ(p.at(x, y), 0) << x << ", " << y;
}

TEST(Gouraud, CornersSortedByRowInPlace) {
  struct Case {
    int32_t p, q, r;      // the rows of corners P, Q, R
    const char* order;  // which corners end up as 1, 2, 3
  };
  const Case cases[] = {{60, 10, 30, "QRP"}, {60, 60, 10, "RQP"}, {30, 10, 30, "QPR"}, {10, 20, 30, "PQR"}};
  for (const Case& c : cases) {
    // Each corner's x and colour tell it apart: P = 1, Q = 2, R = 3.
    const Triangle t{{{1, c.p, 101}, {2, c.q, 102}, {3, c.r, 103}}};
    probe::GuardedFrame frame;
    const Gouraud& g = drawn(frame, t);
    const int32_t rows[] = {c.p, c.q, c.r};
    const std::pair<int32_t, int32_t> yk[] = {{g.Y1, g.K1}, {g.Y2, g.K2}, {g.Y3, g.K3}};
    const int32_t xs[] = {g.X1, g.X2, g.X3};
    for (int i = 0; i < 3; ++i) {
      const int corner = c.order[i] - 'P';
      EXPECT_EQ(xs[i], corner + 1) << c.order << ", corner " << i + 1;
      EXPECT_EQ(yk[i].first, rows[corner]) << c.order << ", corner " << i + 1;
      EXPECT_EQ(yk[i].second, 101 + corner) << c.order << ", corner " << i + 1;
    }
  }
}

// Rows and span ends are 16-bit: moving a triangle by 65,536 in x or y
// draws exactly the same bytes.
TEST(Gouraud, RowsAndColumnsWrapTo16Bits) {
  const Triangle shapes[] = {
      {{{50, 10, 0}, {10, 30, 100}, {90, 60, 200}}},
      {{{100, -50, 0}, {-10, 100, 40}, {200, 120, 255}}},
      {{{-100, 0, 0}, {50, 0, 255}, {-100, 1, 0}}},
  };
  const std::pair<int32_t, int32_t> moves[] = {{65536, 0}, {0, 65536}, {-65536, 65536 * 3}, {65536 * 100, -65536}};
  for (const Triangle& t : shapes) {
    const Picture p = probe::paint(t);
    ASSERT_GT(p.written(), 0) << probe::describe(t);
    for (auto [dx, dy] : moves) {
      Triangle moved = t;
      for (Corner& c : moved) c.x += dx, c.y += dy;
      EXPECT_EQ(probe::paint(moved).pixels, p.pixels) << probe::describe(moved);
    }
  }
}

// x values 2^23 apart on rows one apart: the long edge divides -2^31 by -1,
// which has no 32-bit quotient and gives -2^31.
TEST(Gouraud, DivisionWithoutQuotientGivesMinus2To31) {
  const Triangle t{{{0, 5, 0}, {10, 5, 0}, {8388608, 6, 0}}};
  probe::GuardedFrame frame;
  const Gouraud& g = drawn(frame, t);
  EXPECT_EQ(g.DX13, MIN);
  const Picture p = probe::paint(t);  // the flat top row alone, columns 0..9
  EXPECT_EQ(p.written(), 10);
  EXPECT_NE(p.at(0, 5), probe::UNTOUCHED);
  EXPECT_NE(p.at(9, 5), probe::UNTOUCHED);
}

// Rows 2^31 or more apart do not fit the 32-bit row difference: such a
// triangle draws nothing; one row less and it is drawn as usual.
TEST(Gouraud, RowsTooFarApartDrawNothing) {
  struct Case {
    int32_t y1, y3;
    bool drawn;
  };
  const Case cases[] = {
      {-1000, MAX - 1000, true},   // 2^31 - 1 apart
      {-1000, MAX - 999, false},   // 2^31 apart
      {MIN, MAX, false},
      {MIN, -1, true},
  };
  for (const Case& c : cases) {
    const Triangle t{{{0, c.y1, 0}, {300, c.y1 == MIN ? MIN : 100, 255}, {10, c.y3, 128}}};
    const Picture p = probe::paint(t);
    EXPECT_EQ(p.written() > 0, c.drawn) << probe::describe(t);
    EXPECT_EQ(probe::Checker().check(t), "") << probe::describe(t);
  }
}

// Every triangle of the tables above, in every corner order.
TEST(Gouraud, TableTrianglesKeepBoundsColoursAndOrder) {
  probe::Checker checker;
  for (const RowsCase& c : ROWS_CASES) EXPECT_EQ(checker.check(c.t), "") << c.name;
  for (const SpanCase& c : SPAN_CASES) EXPECT_EQ(checker.check(c.t), "") << c.name;
}

// --- Any nine inputs ---------------------------------------------------------

using Rng = std::mt19937;

int32_t any(Rng& r) { return static_cast<int32_t>(r()); }
int32_t between(Rng& r, int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(r); }
int32_t colour(Rng& r) { return between(r, 0, 255); }

// Values next to the limits of every width the rasteriser works in.
int32_t special(Rng& r) {
  static constexpr int32_t VALUES[] = {
      MIN, MIN + 1, -(1 << 24), -(1 << 23) - 1, -(1 << 23), -65537, -65536, -32769, -32768, -1000, -1,
      0, 1, 198, 199, 200, 318, 319, 320, 32767, 32768, 65535, 65536, (1 << 23) - 1, 1 << 23, 1 << 24,
      MAX - 1, MAX};
  const int32_t v = VALUES[between(r, 0, std::size(VALUES) - 1)];
  const int32_t nudge = between(r, 0, 1) ? between(r, -2, 2) : 0;
  return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(nudge));
}

Triangle near_screen(Rng& r) {
  Triangle t;
  for (Corner& c : t) c = {between(r, -400, 720), between(r, -300, 500), colour(r)};
  return t;
}

Triangle wide(Rng& r) {
  Triangle t;
  for (Corner& c : t) c = {between(r, -70000, 70000), between(r, -70000, 70000), colour(r)};
  return t;
}

Triangle anything(Rng& r) {
  Triangle t;
  for (Corner& c : t) c = {any(r), any(r), any(r)};
  return t;
}

Triangle anywhere(Rng& r) {
  Triangle t;
  for (Corner& c : t) c = {any(r), any(r), colour(r)};
  return t;
}

Triangle limits(Rng& r) {
  Triangle t;
  for (Corner& c : t) c = {special(r), special(r), between(r, 0, 3) ? colour(r) : special(r)};
  return t;
}

Triangle behind_eye(Rng& r) {
  Triangle t = between(r, 0, 1) ? near_screen(r) : limits(r);
  const int behind = between(r, 1, 3);
  for (int i = 0; i < behind; ++i) {
    Corner& c = t[between(r, 0, 2)];
    c.x = c.y = BEHIND_EYE;
  }
  return t;
}

Triangle equal_rows(Rng& r) {
  Triangle t = between(r, 0, 2) ? near_screen(r) : limits(r);
  const int first = between(r, 0, 2);
  t[(first + 1) % 3].y = t[first].y;
  if (between(r, 0, 3) == 0) t[(first + 2) % 3].y = t[first].y;
  return t;
}

// Three points on one line, at steps a and b from the first.
Triangle collinear(Rng& r) {
  const int32_t x = between(r, -200, 500), y = between(r, -200, 400);
  const int32_t dx = between(r, -300, 300), dy = between(r, -300, 300);
  const int32_t a = between(r, -3, 3), b = between(r, -3, 3);
  return {{{x, y, colour(r)}, {x + a * dx, y + a * dy, colour(r)}, {x + b * dx, y + b * dy, colour(r)}}};
}

// Rows one or two apart with x values 2^23 apart, so the edge divisions
// meet -2^31 / -1.
Triangle quotient_overflow(Rng& r) {
  const int32_t y = between(r, -5, 205);
  const int32_t x = between(r, -400, 700);
  const int32_t far = between(r, 0, 1) ? (1 << 23) : MIN / 256;
  auto shifted = [&](int32_t v, int32_t by) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(by));
  };
  return {{{x, y, colour(r)}, {shifted(x, between(r, -3, 3) * far), y + between(r, 0, 2), colour(r)},
           {shifted(x, far), y + between(r, 1, 2), colour(r)}}};
}

// Row differences at the edges of 16 and 32 bits.
Triangle long_rows(Rng& r) {
  static constexpr int64_t SPANS[] = {65535, 65536, 65537, 131072, (1LL << 31) - 1, 1LL << 31, (1LL << 32) - 1};
  const int64_t top = between(r, -70000, 300) + (between(r, 0, 1) ? 0 : int64_t{MIN} + 70000);
  const int64_t span = SPANS[between(r, 0, std::size(SPANS) - 1)] - between(r, 0, 1);
  const int64_t bottom = std::min<int64_t>(top + span, MAX);
  const int64_t middle = top + (bottom - top) * between(r, 0, 4) / 4;
  auto corner = [&](int64_t y) { return Corner{between(r, -500, 800), static_cast<int32_t>(y), colour(r)}; };
  return {{corner(middle), corner(top), corner(bottom)}};
}

// Sanitizer builds run a quarter of the inputs, to take about as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr int REPEAT = 1;
#else
constexpr int REPEAT = 4;
#endif

// Each input is compared with one other order of its corners, a different
// one for each input in turn.
TEST(GouraudProperty, AnyInputStaysOnScreenAndInColourRange) {
  struct Generator {
    const char* name;
    std::function<Triangle(Rng&)> make;
    int count;
  };
  const Generator generators[] = {
      {"near the screen", near_screen, 1000},
      {"within +-70000", wide, 600},
      {"any nine values", anything, 600},
      {"any position, colours 0..255", anywhere, 600},
      {"values at the limits", limits, 1200},
      {"corners behind the eye", behind_eye, 600},
      {"equal rows", equal_rows, 800},
      {"collinear", collinear, 800},
      {"-2^31 / -1", quotient_overflow, 500},
      {"long row spans", long_rows, 600},
  };
  probe::Checker checker;
  for (const Generator& g : generators) {
    Rng rng(20240601);
    int failures = 0;
    for (int i = 0; i < g.count * REPEAT && failures < 5; ++i) {
      const Triangle t = g.make(rng);
      const std::string fault = checker.check(t, i, 1);
      if (!fault.empty()) ++failures;
      EXPECT_EQ(fault, "") << g.name << ": " << probe::describe(t);
    }
  }
}

}  // namespace
}  // namespace velmic
