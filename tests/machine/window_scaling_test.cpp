// The window's own scaling on the CPU: what each scale draws, against a
// reference worked out here pixel by pixel, and that a redraw of only the
// changed part gives the same pixels as drawing it all.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "machine/window/scalers.h"

namespace velmic {
namespace {

// A picture in memory to draw into: `w` x `h` pixels of 32 bits, rows packed without padding, all
// zero at first so that a pixel written outside the wanted place can be noticed.
struct Canvas {
  int w, h;
  std::vector<uint32_t> pixels;
  Canvas(int width, int height) : w(width), h(height), pixels(static_cast<size_t>(width) * height, 0) {}
  // The target points into `pixels`, so the canvas must outlive its use. The row length is given
  // in bytes, four to a pixel.
  Target target() { return Target{reinterpret_cast<uint8_t*>(pixels.data()), w * 4}; }
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * w + x]; }
};

// The same seed gives the same picture on every run, so a failure can be repeated. Palette values
// stay within 0 to 63.
Picture random_picture(uint32_t seed) {
  Picture p;
  std::mt19937 random(seed);
  for (auto& i : p.pixels) i = static_cast<uint8_t>(random() % 256);
  for (auto& c : p.palette) c = static_cast<uint8_t>(random() % 64);
  return p;
}

// Mixes one 8-bit channel and leaves it at its own bit position. `weight` is the share of `b` in
// 256ths, and the result is rounded down: 100 and 200 at weight 64 give (100 * 192 + 200 * 64) >>
// 8 = 125.
uint32_t channel_mix(uint32_t a, uint32_t b, int weight, int shift) {
  const uint32_t ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
  return ((ca * (256 - weight) + cb * weight) >> 8) << shift;
}

// The top byte is set to 0xFF whatever `a` and `b` hold there.
uint32_t reference_mix(uint32_t a, uint32_t b, int weight) {
  return 0xFF000000u | channel_mix(a, b, weight, 16) | channel_mix(a, b, weight, 8) | channel_mix(a, b, weight, 0);
}

// The pixel a scale puts at (x, y) of a picture `w` x `h` pixels.
uint32_t reference(Scale scale, const Picture& p, const PixelTable& colours, int x, int y, int w, int h) {
  auto colour = [&](int column, int row) { return colours[p.pixels[static_cast<size_t>(row) * SCREEN_W + column]]; };
  if (scale == Scale::Sharp) {
    const Tap tx = sharp_tap(x, w, SCREEN_W, sharp_factor(w, SCREEN_W));
    const Tap ty = sharp_tap(y, h, SCREEN_H, sharp_factor(h, SCREEN_H));
    // Mixed across first, then down. Each mix rounds down, so the other order could differ by a
    // step and fail the exact comparison.
    const uint32_t top = reference_mix(colour(tx.first, ty.first), colour(tx.second, ty.first), tx.weight);
    const uint32_t bottom = reference_mix(colour(tx.first, ty.second), colour(tx.second, ty.second), tx.weight);
    return ty.weight == 0 ? top : reference_mix(top, bottom, ty.weight);
  }
  const uint32_t c = colour(source_of(x, w, SCREEN_W), source_of(y, h, SCREEN_H));
  if (scale != Scale::Crt) return c;
  // The nearest pixel's colour, darkened towards black by its row's level: at level 128 a channel
  // of 200 becomes 100.
  return reference_mix(0xFF000000u, c, beam_level(y, h));
}

std::array<uint32_t, SCREEN_BYTES> expanded_of(const Picture& p, const PixelTable& colours) {
  std::array<uint32_t, SCREEN_BYTES> e{};
  for (size_t i = 0; i < e.size(); ++i) e[i] = colours[p.pixels[i]];
  return e;
}

TEST(SoftScaler, EachScaleDrawsWhatItsRuleSays) {
  const Picture picture = random_picture(1);
  const PixelTable colours = make_pixel_table(picture.palette);
  const auto expanded = expanded_of(picture, colours);
  // Marks every row as changed over its full width, so that nothing is left out of the draw.
  ChangedRows all;
  all.fill({0, SCREEN_W});
  // The sizes cover a whole factor across (960 / 320 = 3), fractional ones (1000 / 320 = 3.125)
  // and one to one.
  for (const Scale scale : {Scale::Nearest, Scale::Sharp, Scale::Crt})
    for (const auto [w, h] : {std::array{960, 720}, std::array{1000, 750}, std::array{320, 200}, std::array{427, 320}}) {
      // Leaves a margin of 3 columns on each side and 2 rows above and below the place drawn at
      // (3, 2).
      Canvas canvas(w + 6, h + 4);
      SoftScaler scaler;
      const FitRect where{3, 2, w, h};
      const FitRect drawn = scaler.draw(scale, expanded, all, ScreenRect::whole(), where, canvas.target());
      EXPECT_EQ(drawn, where) << static_cast<int>(scale) << " at " << w << "x" << h;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(canvas.at(x + 3, y + 2), reference(scale, picture, colours, x, y, w, h))
              << "scale " << static_cast<int>(scale) << " at " << w << "x" << h << ", pixel " << x << "," << y;
      EXPECT_EQ(canvas.at(0, 0), 0u);  // nothing outside its place
      EXPECT_EQ(canvas.at(w + 5, h + 3), 0u);
    }
}

// A frame that changed a block: redrawing what shows the block, and saying
// what was drawn, leaves the same pixels as drawing the new frame whole.
TEST(SoftScaler, RedrawingTheChangedPartEqualsDrawingItAll) {
  const Picture before = random_picture(2);
  const PixelTable colours = make_pixel_table(before.palette);
  // The blocks are one inside the picture, the single pixels at two opposite corners, and one full
  // row.
  for (const Scale scale : {Scale::Nearest, Scale::Sharp, Scale::Crt})
    for (const ScreenRect block : {ScreenRect{100, 50, 140, 90}, ScreenRect{0, 0, 1, 1}, ScreenRect{319, 199, 320, 200},
                                   ScreenRect{0, 120, 320, 121}}) {
      const int w = 1000, h = 750;
      Picture after = before;
      // XOR with a nonzero value gives every pixel of the block a different palette index.
      for (int y = block.y0; y < block.y1; ++y)
        for (int x = block.x0; x < block.x1; ++x) after.pixels[static_cast<size_t>(y) * SCREEN_W + x] ^= 0x5A;
      ChangedRows all, changed;
      all.fill({0, SCREEN_W});
      auto expanded = expanded_of(before, colours);
      Canvas partly(w, h), whole(w, h);
      // Separate scalers, so that the full redraw owes nothing to what `a` drew before.
      SoftScaler a, b;
      a.draw(scale, expanded, all, ScreenRect::whole(), {0, 0, w, h}, partly.target());
      // `expanded` still holds the old frame here. This call brings it up to the new one, which
      // both draws below rely on, and fills `changed`.
      const ScreenRect box = expand_changes(after, ScreenRect::rows(block.y0, block.y1), colours, expanded, changed);
      const FitRect drawn = a.draw(scale, expanded, changed, box, {0, 0, w, h}, partly.target());
      b.draw(scale, expanded, all, ScreenRect::whole(), {0, 0, w, h}, whole.target());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(partly.at(x, y), whole.at(x, y)) << "scale " << static_cast<int>(scale) << ", pixel " << x << "," << y;
      // Every pixel that differs between the two frames' pictures lies in
      // what the redraw says it drew.
      Canvas old(w, h);
      // The old frame is expanded afresh, as `expanded` now holds the new one.
      SoftScaler c;
      c.draw(scale, expanded_of(before, colours), all, ScreenRect::whole(), {0, 0, w, h}, old.target());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // The part drawn may be larger than the change, but never smaller, so only differing
          // pixels are checked.
          if (old.at(x, y) == whole.at(x, y)) continue;
          ASSERT_TRUE(x >= drawn.x && x < drawn.x + drawn.w && y >= drawn.y && y < drawn.y + drawn.h)
              << "scale " << static_cast<int>(scale) << ": pixel " << x << "," << y << " changed outside the part drawn";
        }
    }
}

}  // namespace
}  // namespace velmic
