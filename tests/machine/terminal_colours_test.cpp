// The terminal's 256 colours: chosen by how near they look (CIEDE2000), so
// that the palettes' hues stay where xterm has a colour of theirs.
#include <gtest/gtest.h>

#include <cstdio>

#include "machine/common/pixels.h"
#include "machine/terminal/colour_difference.h"
#include "machine/terminal/terminal_picture.h"
#include "velmic.h"

namespace velmic {
namespace {

// Pairs of Sharma, Wu and Dalal's test data for CIEDE2000 (2005), among them
// those that catch the usual mistakes with hue angles and their means.
TEST(ColourDifference, PublishedPairs) {
  struct Pair {
    Lab x, y;
    double difference;
  };
  const Pair pairs[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0000},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{50, 2.5, 0}, {56, -27, -3}, 31.9030},
      {{50, 2.5, 0}, {58, 24, 15}, 19.4535},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
      {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
      {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
  };
  for (const Pair& p : pairs) {
    EXPECT_NEAR(ciede2000(p.x, p.y), p.difference, 5e-5) << p.x.l << " " << p.x.a << " " << p.x.b;
    EXPECT_NEAR(ciede2000(p.y, p.x), p.difference, 5e-5) << "the other way round";
  }
}

TEST(ColourDifference, SrgbInCielab) {
  struct Case {
    uint32_t rgb;
    Lab lab;
  };
  const Case cases[] = {
      {0x000000, {0, 0, 0}},
      {0xFFFFFF, {100, 0, 0}},
      {0xFF0000, {53.2408, 80.0925, 67.2032}},
      {0x00FF00, {87.7347, -86.1827, 83.1793}},
      {0x0000FF, {32.2970, 79.1875, -107.8602}},
  };
  for (const Case& c : cases) {
    const Lab lab = lab_of(c.rgb);
    EXPECT_NEAR(lab.l, c.lab.l, 0.01) << std::hex << c.rgb;
    EXPECT_NEAR(lab.a, c.lab.a, 0.01) << std::hex << c.rgb;
    EXPECT_NEAR(lab.b, c.lab.b, 0.01) << std::hex << c.rgb;
  }
}

TEST(XtermColours, EachOfXtermsColoursIsItself) {
  for (int n = 16; n < 256; ++n) EXPECT_EQ(xterm_colour(rgb_of_xterm(n)), n) << std::hex << rgb_of_xterm(n);
}

uint32_t shown_in_xterm(Variant variant, int entry) {
  return rgb_of_xterm(xterm_colour(make_pixel_table(palette_of(variant))[static_cast<size_t>(entry)] & 0xFFFFFF));
}

int red(uint32_t rgb) { return static_cast<int>(rgb >> 16 & 0xFF); }
int green(uint32_t rgb) { return static_cast<int>(rgb >> 8 & 0xFF); }
int blue(uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

// Variant A's greens, its background (32) among them, stay green and B's
// reds red, from where xterm's darkest green and red are the nearest (the
// darker ones look nearest a grey). Plain RGB distance made greys of A's
// 25 to 32 and B's 10 to 12.
TEST(XtermColours, PalettesKeepTheirHues) {
  for (int entry = 25; entry <= 108; ++entry) {  // A: green alone, red comes in at 109
    const uint32_t shown = shown_in_xterm(Variant::A, entry);
    EXPECT_TRUE(green(shown) > red(shown) && green(shown) > blue(shown)) << "A " << entry << ": " << std::hex << shown;
  }
  for (int entry = 10; entry <= 63; ++entry) {  // B: red alone
    const uint32_t shown = shown_in_xterm(Variant::B, entry);
    EXPECT_TRUE(red(shown) > green(shown) && red(shown) > blue(shown)) << "B " << entry << ": " << std::hex << shown;
  }
  EXPECT_EQ(shown_in_xterm(Variant::A, 32), 0x005F00u) << "A's background";
}

}  // namespace
}  // namespace velmic
