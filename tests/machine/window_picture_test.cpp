// The window's picture without a display: its place in the window, and the
// part of it a changed frame redraws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "machine/window/sdl_window.h"

namespace velmic {
namespace {

TEST(WindowPicture, Largest4By3RectangleCentred) {
  struct Case {
    int width, height;
    int x, y, w, h;
  };
  const Case cases[] = {
      {960, 720, 0, 0, 960, 720},     {320, 240, 0, 0, 320, 240},     {1920, 1080, 240, 0, 1440, 1080},
      {1366, 768, 171, 0, 1024, 768}, {800, 480, 80, 0, 640, 480},    {640, 600, 0, 60, 640, 480},
      {1000, 1000, 0, 125, 1000, 750}, {101, 100, 0, 12, 101, 76},    {1, 1, 0, 0, 1, 1},
      {0, 0, 0, 0, 0, 0},             {0, 500, 0, 250, 0, 0},
  };
  for (const Case& c : cases) {
    const SDL_Rect r = picture_rect(Scale::Nearest, c.width, c.height);
    EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{c.x, c.y, c.w, c.h})) << c.width << "x" << c.height;
  }
}

// The expansion of a picture's changed rows finds, row by row, exactly the
// pixels whose colour is new: a new index of another colour, not one of the
// same colour, and nothing outside the rows it was told of.
TEST(WindowPicture, ExpandingFindsEveryPixelOfANewColourAndNoMore) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> changed;  // pixels (x, y) given index 9
    ScreenRect rows;                           // the rows the picture says changed
    ScreenRect box;
  };
  const Case cases[] = {
      {"nothing", {}, ScreenRect::whole(), {}},
      {"one pixel", {{5, 7}}, ScreenRect::whole(), {5, 7, 6, 8}},
      {"the last pixel", {{319, 199}}, ScreenRect::rows(199, 200), {319, 199, 320, 200}},
      {"two corners", {{0, 199}, {319, 0}}, ScreenRect::whole(), {0, 0, 320, 200}},
      {"a run in one row", {{100, 50}, {101, 50}, {180, 50}}, ScreenRect::rows(40, 60), {100, 50, 181, 51}},
      {"two rows", {{10, 60}, {300, 61}}, ScreenRect::rows(60, 62), {10, 60, 301, 62}},
      {"a row not said to change", {{10, 60}, {300, 100}}, ScreenRect::rows(60, 61), {10, 60, 11, 61}},
      {"an index of the same colour", {{1, 1}}, ScreenRect::whole(), {}},
  };
  PixelTable colours{};
  for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | i;
  colours[9] = 0xFF000009u;
  for (const Case& c : cases) {
    PixelTable table = colours;
    if (std::string(c.what) == "an index of the same colour") table[9] = table[0];
    Picture before, after;
    std::array<uint32_t, SCREEN_BYTES> expanded{};
    ChangedRows rows;
    expand_changes(before, ScreenRect::whole(), table, expanded, rows);
    after = before;
    for (const auto& [x, y] : c.changed) after.pixels[y * SCREEN_W + x] = 9;
    const ScreenRect box = expand_changes(after, c.rows, table, expanded, rows);
    for (int y = 0; y < SCREEN_H; ++y) {
      int x0 = SCREEN_W, x1 = 0;
      for (const auto& [x, cy] : c.changed)
        if (cy == y && y >= c.box.y0 && y < c.box.y1 && table[9] != table[0]) x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
      const ScreenSpan span = rows[static_cast<size_t>(y)];
      if (x1 == 0) EXPECT_GE(span.x0, span.x1) << c.what << ", row " << y;
      else EXPECT_EQ((std::pair{span.x0, span.x1}), (std::pair{x0, x1})) << c.what << ", row " << y;
    }
    EXPECT_EQ(box, c.box) << c.what;
    for (int y = c.rows.y0; y < c.rows.y1; ++y)
      for (int x = 0; x < SCREEN_W; ++x)
        ASSERT_EQ(expanded[y * SCREEN_W + x], table[after.pixels[y * SCREEN_W + x]]) << c.what << " at " << x << "," << y;
  }
}

// Redrawing only a part must touch exactly the window pixels whose centre lies
// over a changed screen pixel, however the picture is scaled.
TEST(WindowPicture, ScaledPartIsWhereTheBoxShows) {
  auto source = [](int i, int scaled, int screen) { return (2 * i + 1) * screen / (2 * scaled); };
  const FitRect places[] = {{0, 0, 960, 720}, {80, 0, 640, 480}, {133, 0, 1333, 1000}, {0, 12, 101, 76},
                             {0, 0, 320, 200}, {7, 3, 1, 1}};
  const ScreenRect boxes[] = {{0, 0, 320, 200}, {57, 35, 264, 166}, {319, 199, 320, 200}, {0, 0, 1, 1},
                              {159, 99, 161, 101}, {10, 20, 10, 30}};
  for (const FitRect& where : places) {
    for (const ScreenRect& box : boxes) {
      const FitRect part = scaled_part(where, box);
      for (int x = 0; x < where.w; ++x) {
        const int s = source(x, where.w, SCREEN_W);
        const bool inside = x + where.x >= part.x && x + where.x < part.x + part.w;
        ASSERT_EQ(inside, !box.empty() && s >= box.x0 && s < box.x1) << where.w << " wide, column " << x;
      }
      for (int y = 0; y < where.h; ++y) {
        const int s = source(y, where.h, SCREEN_H);
        const bool inside = y + where.y >= part.y && y + where.y < part.y + part.h;
        ASSERT_EQ(inside, !box.empty() && s >= box.y0 && s < box.y1) << where.h << " high, row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace velmic
