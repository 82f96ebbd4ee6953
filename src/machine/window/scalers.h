// The picture scaled into a window's own 32-bit pixels, by the CPU: for a
// display without a GPU (a virtual X server), where this is far cheaper than
// a software OpenGL. Each scaler redraws only what shows the changed part of
// the screen, and says which output pixels it drew.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/common/fit.h"
#include "machine/common/picture.h"
#include "machine/common/pixels.h"

namespace velmic {

// Screen columns x0 <= x < x1 of one row; empty when x0 >= x1.
struct ScreenSpan {
  int x0 = 0, x1 = 0;
};
using ChangedRows = std::array<ScreenSpan, SCREEN_H>;

// 32-bit pixels, `pitch` bytes a row.
struct Target {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  uint32_t* row(int y) const { return reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * pitch); }
};

// The picture's pixels in `rows` as 0xFFRRGGBB, into `expanded`, which held
// the picture before: `changed` gets the columns of each row whose colour
// is new (the rows outside `rows` none), and the result is their box.
ScreenRect expand_changes(const Picture& picture, const ScreenRect& rows, const PixelTable& colours,
                          std::array<uint32_t, SCREEN_BYTES>& expanded, ChangedRows& changed);

// The output pixels, relative to `where`, that show a screen pixel of `box`
// nearest-neighbour.
FitRect scaled_part(const FitRect& where, const ScreenRect& box);

class SoftScaler {
 public:
  // Draws what of `changed` (per row, and its `box`) shows at `where` in
  // `target`; returns the output pixels drawn, in the target's terms.
  // `expanded` is the picture in 32-bit pixels.
  FitRect draw(Scale scale, const std::array<uint32_t, SCREEN_BYTES>& expanded,
               const ChangedRows& changed, const ScreenRect& box, const FitRect& where, const Target& target);

 private:
  FitRect draw_nearest(const std::array<uint32_t, SCREEN_BYTES>& expanded, const ChangedRows& changed,
                       const ScreenRect& box, const FitRect& where, const Target& target);
  FitRect draw_sharp(const std::array<uint32_t, SCREEN_BYTES>& expanded, const ScreenRect& box, const FitRect& where,
                     const Target& target);
  FitRect draw_crt(const std::array<uint32_t, SCREEN_BYTES>& expanded, const ScreenRect& box, const FitRect& where,
                   const Target& target);
  void fit_grid(const FitRect& where);

  // For the size drawn last: per screen column the first output column
  // showing it (nearest), per output column and row their sharp taps, per
  // output row its beam's brightness.
  int grid_w_ = -1, grid_h_ = -1;
  std::vector<int> first_column_;
  std::vector<Tap> column_taps_, row_taps_;
  std::vector<int> beam_;
  std::vector<uint32_t> line_a_, line_b_;  // screen rows scaled across, before their mix or beam
};

}  // namespace velmic
