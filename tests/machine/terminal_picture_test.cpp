// The terminal backend's picture without a terminal: where the picture goes
// in the cells, which pixel each half cell shows, its colours, and what is
// written for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/terminal/terminal_picture.h"

#include "report.h"

namespace velmic {
namespace {

TEST(TerminalPicture, TheLargest43AreaOfSquareHalfCells) {
  struct Case {
    int cols, rows;
    FitRect area;
  };
  const Case cases[] = {
      {80, 25, {6, 0, 67, 50}},     // wide: bars left and right
      {200, 60, {20, 0, 160, 120}},
      {320, 100, {26, 0, 267, 200}},  // not 320 x 200: the VGA's pixels are 1.2 times as tall as wide
      {320, 120, {0, 0, 320, 240}},
      {100, 100, {0, 62, 100, 75}},  // tall: bars above and below, starting mid-cell
      {1, 1, {0, 0, 1, 1}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const FitRect a = picture_area(c.cols, c.rows);
    EXPECT_EQ((std::vector<int>{a.x, a.y, a.w, a.h}), (std::vector<int>{c.area.x, c.area.y, c.area.w, c.area.h}))
        << c.cols << " x " << c.rows;
  }
}

// A screen whose every pixel says where it is: index (x + 3 y) mod 256.
std::array<uint8_t, SCREEN_BYTES> coordinates() {
  std::array<uint8_t, SCREEN_BYTES> screen{};
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x) screen[static_cast<size_t>(y * SCREEN_W + x)] = static_cast<uint8_t>(x + 3 * y);
  return screen;
}

// A palette whose entry i is the colour (i, i, i) in 6 bits: 0..63 then again.
std::array<uint8_t, PALETTE_BYTES> grey_palette() {
  std::array<uint8_t, PALETTE_BYTES> dac{};
  for (size_t i = 0; i < PALETTE_BYTES; ++i) dac[i] = static_cast<uint8_t>((i / 3) & 63);
  return dac;
}

uint32_t grey(int index) {
  const uint32_t level = static_cast<uint32_t>(((index & 63) * 255 + 31) / 63);
  return level << 16 | level << 8 | level;
}

TEST(TerminalPicture, EachHalfCellShowsThePixelUnderItsCentre) {
  struct Case {
    int cols, rows;
    // The screen pixel under the upper half of cell (r, c), or none in a bar.
    std::function<std::optional<std::pair<int, int>>(int r, int c)> upper;
  };
  // Rows of the picture 120 half cells high, columns 160 wide.
  const auto row = [](int half) { return (2 * half + 1) * SCREEN_H / 240; };
  const auto column = [](int c) { return 2 * c + 1; };
  const Case cases[] = {
      {160, 60, [&](int r, int c) { return std::make_optional(std::pair{column(c), row(2 * r)}); }},
      {180, 60, [&](int r, int c) -> std::optional<std::pair<int, int>> {  // ten columns of bar each side
         if (c < 10 || c >= 170) return std::nullopt;
         return std::pair{column(c - 10), row(2 * r)};
       }},
      {160, 70, [&](int r, int c) -> std::optional<std::pair<int, int>> {  // five rows of bar above
         if (r < 5 || r >= 65) return std::nullopt;
         return std::pair{column(c), row(2 * r - 10)};
       }},
      {320, 120, [](int r, int c) { return std::make_optional(std::pair{c, (4 * r + 1) * SCREEN_H / 480}); }},
  };
  TerminalPicture picture;
  const auto screen = coordinates();
  for (const Case& c : cases) {
    picture.resize(c.cols, c.rows);
    picture.set_palette(grey_palette(), ColourDepth::True);
    std::vector<Cell> cells;
    picture.cells_of(screen, cells);
    ASSERT_EQ(cells.size(), static_cast<size_t>(c.cols * c.rows));
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < c.cols; ++col) {
        const auto at = c.upper(r, col);
        const uint32_t want = at ? grey(screen[static_cast<size_t>(at->second * SCREEN_W + at->first)]) : 0;
        ASSERT_EQ(cells[static_cast<size_t>(r * c.cols + col)].top, want)
            << c.cols << " x " << c.rows << " cell " << r << "," << col;
      }
  }
}

TEST(TerminalPicture, XtermColours) {
  struct Case {
    uint32_t rgb;
    int xterm;
  };
  const Case cases[] = {{0x000000, 16},  {0xFFFFFF, 231}, {0xFF0000, 196}, {0x5F87AF, 67},
                        {0x808080, 244}, {0x080808, 232}, {0xEEEEEE, 255}, {0x00FF00, 46}};
  for (const Case& c : cases) EXPECT_EQ(xterm_colour(c.rgb), c.xterm) << std::hex << c.rgb;
  EXPECT_EQ(colour_depth_for("truecolor"), ColourDepth::True);
  EXPECT_EQ(colour_depth_for("24bit"), ColourDepth::True);
  EXPECT_EQ(colour_depth_for(nullptr), ColourDepth::Xterm256);
  EXPECT_EQ(colour_depth_for("yes"), ColourDepth::Xterm256);
}

// Half blocks and spaces: one per cell written.
int cells_written(const std::string& out) {
  int n = 0;
  for (size_t at = 0; (at = out.find("\xe2\x96\x80", at)) != std::string::npos; at += 3) ++n;
  return n + static_cast<int>(std::count(out.begin(), out.end(), ' '));
}

TEST(TerminalPicture, OnlyChangedCellsAreWritten) {
  TerminalPicture picture;
  picture.resize(80, 25);
  picture.set_palette(grey_palette(), ColourDepth::True);
  auto screen = coordinates();
  std::string first, again, one_pixel, after_resize;
  picture.draw(screen, first);
  picture.draw(screen, again);
  EXPECT_GT(first.size(), 80u * 25u);
  EXPECT_EQ(again, "");
  // The pixel under the upper half of cell (row 3, column 40): one cell, its
  // position, the new foreground and the half block.
  const int x = (2 * (40 - 6) + 1) * SCREEN_W / (2 * 67), y = (2 * 6 + 1) * SCREEN_H / (2 * 50);
  screen[static_cast<size_t>(y * SCREEN_W + x)] = 63;
  picture.draw(screen, one_pixel);
  const std::string start = "\x1b[4;41H\x1b[38;2;255;255;255";
  EXPECT_EQ(one_pixel.rfind(start, 0), 0u) << test::escaped(one_pixel);
  EXPECT_EQ(cells_written(one_pixel), 1) << test::escaped(one_pixel);
  picture.resize(80, 25);
  picture.draw(screen, after_resize);
  EXPECT_EQ(cells_written(first), 80 * 25);
  EXPECT_EQ(cells_written(after_resize), 80 * 25) << "a resize draws every cell again";
}

}  // namespace
}  // namespace velmic
