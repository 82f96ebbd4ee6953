// The picture's place at whole factors, the sharp scale's taps and the CRT's
// beam lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "machine/common/fit.h"

namespace velmic {
namespace {

TEST(IntegerFit, TheLargestWholeFactorsNearestTheVgasPixel) {
  struct Case {
    int width, height;
    FitRect rect;
  };
  const Case cases[] = {
      {960, 720, {0, 60, 960, 600}},        // 3 x 3: square pixels, the most that fit
      {1920, 1080, {160, 40, 1600, 1000}},  // 5 x 5: a sixth factor fits across but not down
      {1600, 1200, {0, 0, 1600, 1200}},     // 5 x 6: the VGA's own shape, filling it
      {1280, 1024, {0, 12, 1280, 1000}},    // 4 x 5
      {640, 480, {0, 40, 640, 400}},        // 2 x 2
      {320, 200, {0, 0, 320, 200}},         // 1 x 1
      {2560, 1440, {160, 20, 2240, 1400}},  // 7 x 7 over 5 x 7 and 6 x 7
      {319, 200, {26, 0, 267, 200}},        // too small for 1 x 1: the 4:3 fit
  };

  for (const Case& c : cases) EXPECT_EQ(integer_fit(c.width, c.height), c.rect) << c.width << "x" << c.height;
}

// An output pixel mixes two screen pixels only where it lies over the edge
// between them; at a whole factor it never mixes; the weights rise across
// each edge.
TEST(SharpTaps, MixOnlyOverEdges) {
  for (const auto [scaled, screen] : {std::array{720, 200}, std::array{960, 320}, std::array{1000, 320},
                                      std::array{200, 200}, std::array{1080, 200}, std::array{333, 320}}) {
    const int factor = sharp_factor(scaled, screen);
    EXPECT_EQ(factor, std::max(1, scaled / screen));
    int mixed = 0, previous_first = 0;
    for (int i = 0; i < scaled; ++i) {
      const Tap t = sharp_tap(i, scaled, screen, factor);
      ASSERT_GE(t.first, previous_first) << scaled << " from " << screen << ", pixel " << i;
      ASSERT_LT(t.first, screen);
      ASSERT_GE(t.weight, 0);
      ASSERT_LE(t.weight, 256);
      if (t.weight > 0) {
        ++mixed;
        EXPECT_EQ(t.second, t.first + 1);
      }
      // The screen pixel under the centre is always one of the two.
      const int under = static_cast<int>((2 * int64_t{i} + 1) * screen / (2 * int64_t{scaled}));
      EXPECT_TRUE(under == t.first || (t.weight > 0 && under == t.second)) << scaled << ", pixel " << i;
      previous_first = t.first;
    }
    if (scaled % screen == 0) {
      EXPECT_EQ(mixed, 0) << scaled;
    }
    // Only within a copied pixel of an edge: at most two output pixels an edge.
    EXPECT_LE(mixed, 2 * (screen - 1)) << scaled;
  }
}

// 400 beam lines: bright at their centres, dark between them, whatever the
// output's height; over the picture as bright as the card's colours, less
// the gaps.
TEST(BeamLevels, FourHundredLinesWithDarkGaps) {
  for (const int rows : {800, 1200, 1600, 960}) {
    int dips = 0;
    long total = 0;
    for (int i = 0; i < rows; ++i) {
      const int here = beam_level(i, rows);
      ASSERT_GE(here, 0);
      ASSERT_LE(here, 256);
      total += here;
      const int before = i > 0 ? beam_level(i - 1, rows) : 256, after = i + 1 < rows ? beam_level(i + 1, rows) : 256;
      if (here < before && here <= after) ++dips;
    }
    EXPECT_NEAR(dips, 400, 1) << rows << " rows";  // the last gap may fall past the bottom
    const double mean = static_cast<double>(total) / rows / 256;
    EXPECT_GT(mean, 0.6) << rows;
    EXPECT_LT(mean, 0.95) << rows;
  }
  // At 2 output rows a line: a line's centre, then its gap, for every line.
  for (int i = 0; i < 798; i += 2) {
    EXPECT_EQ(beam_level(i, 800), beam_level(0, 800)) << i;
    EXPECT_LT(beam_level(i + 1, 800), beam_level(i, 800) / 2) << i;
  }
}

}  // namespace
}  // namespace velmic
