// Palette indices to 32-bit display pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "machine/common/pixels.h"
#include "velmic.h"

namespace velmic {
namespace {

TEST(PaletteExpand, TableHoldsTheDacScaledTo8BitsAsXrgb) {
  std::array<uint8_t, PALETTE_BYTES> dac = palette_of(Variant::B);
  dac[3 * 7] = 32, dac[3 * 7 + 1] = 0, dac[3 * 7 + 2] = 63;
  const PixelTable table = make_pixel_table(dac);
  struct Case {
    int entry;
    uint32_t pixel;
  };
  const Case cases[] = {
      {0, 0xFF000000}, {1, 0xFF040000}, {7, 0xFF8200FF}, {64, 0xFFFF0000},
      {109, 0xFFFFB600}, {128, 0xFFFFFF00}, {255, 0xFFFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(table[c.entry], c.pixel) << "entry " << c.entry;
}

// A canvas takes R, G, B, A bytes in memory, whatever the word's order.
TEST(PaletteExpand, RgbaTableHoldsTheSameColoursAsCanvasBytes) {
  std::array<uint8_t, PALETTE_BYTES> dac = palette_of(Variant::A);
  dac[3 * 7] = 32, dac[3 * 7 + 1] = 0, dac[3 * 7 + 2] = 63;
  const PixelTable xrgb = make_pixel_table(dac), rgba = make_rgba_table(dac);
  for (const int entry : {0, 7, 32, 100, 255}) {
    uint8_t bytes[4];
    std::memcpy(bytes, &rgba[entry], 4);
    const uint32_t x = xrgb[entry];
    EXPECT_EQ(bytes[0], x >> 16 & 0xFF) << "entry " << entry;
    EXPECT_EQ(bytes[1], x >> 8 & 0xFF) << "entry " << entry;
    EXPECT_EQ(bytes[2], x & 0xFF) << "entry " << entry;
    EXPECT_EQ(bytes[3], 0xFF) << "entry " << entry;
  }
  EXPECT_EQ(rgba[7] & 0xFF, 130u);  // red first in memory
}

// Only the rows asked for are expanded (whole rows, whatever the columns
// say), the first and the last of them included; off the screen is nothing.
TEST(PaletteExpand, RowsAloneAreExpanded) {
  PixelTable table;
  for (uint32_t i = 0; i < 256; ++i) table[i] = 0x9E3779B9u * (i + 1);
  std::array<uint8_t, SCREEN_BYTES> frame;
  for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>(k * 5 + k / 320);
  struct Case {
    ScreenRect rows;
    int first, end;  // the rows that must be expanded
  };
  const Case cases[] = {
      {ScreenRect::rows(0, 1), 0, 1}, {ScreenRect::rows(57, 143), 57, 143}, {ScreenRect::rows(199, 200), 199, 200},
      {ScreenRect{100, 10, 120, 12}, 10, 12}, {ScreenRect::rows(150, 260), 150, 200}, {ScreenRect::rows(-5, 3), 0, 3},
      {ScreenRect{}, 0, 0}, {ScreenRect::rows(40, 40), 0, 0},
  };
  for (const Case& c : cases) {
    std::array<uint32_t, SCREEN_BYTES> pixels;
    pixels.fill(0xDEADBEEF);
    expand_rows(frame, table, pixels, c.rows);
    for (size_t k = 0; k < frame.size(); ++k) {
      const int y = static_cast<int>(k / SCREEN_W);
      const uint32_t wanted = y >= c.first && y < c.end ? table[frame[k]] : 0xDEADBEEF;
      ASSERT_EQ(pixels[k], wanted) << "rows " << c.rows.y0 << ".." << c.rows.y1 << ", pixel " << k;
    }
  }
}

TEST(PaletteExpand, EveryPixelGoesThroughTheTable) {
  PixelTable table;
  for (uint32_t i = 0; i < 256; ++i) table[i] = 0x01000000u * i + 0x00ABCDu + i;
  std::array<uint8_t, SCREEN_BYTES> frame;
  for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>(k * 7 + k / 320);
  std::array<uint32_t, SCREEN_BYTES> pixels;
  pixels.fill(0xDEADBEEF);
  expand_frame(frame, table, pixels);
  for (size_t k = 0; k < frame.size(); ++k) ASSERT_EQ(pixels[k], table[frame[k]]) << "pixel " << k;
}

// Frames of runs, the expansion's fast case: runs that start and end inside
// a block or on its edges, a block that repeats its predecessor's last index
// only in part, a first block that is not one run.
TEST(PaletteExpand, ExpandingRunsGivesEveryPixelThroughTheTable) {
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
