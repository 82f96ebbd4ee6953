// A part of the 320 x 200 screen: columns x0..x1 - 1 of rows y0..y1 - 1.
// What a frame changed, what a display or a file has to redraw: the program,
// the machine, the displays and the captures all speak of it in this one form.
#pragma once

#include <algorithm>

#include "types.h"

namespace velmic {

struct ScreenRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  static constexpr ScreenRect whole() { return {0, 0, SCREEN_W, SCREEN_H}; }
  // Rows first..end - 1, every column.
  static constexpr ScreenRect rows(int first, int end) { return {0, first, SCREEN_W, end}; }

  constexpr bool empty() const { return x0 >= x1 || y0 >= y1; }
  constexpr int width() const { return empty() ? 0 : x1 - x0; }
  constexpr int height() const { return empty() ? 0 : y1 - y0; }
  // The smallest rect holding both; an empty one adds nothing.
  constexpr ScreenRect united(const ScreenRect& o) const {
    if (o.empty()) return *this;
    if (empty()) return o;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  // What of it lies on the screen.
  constexpr ScreenRect on_screen() const {
    const ScreenRect r{std::max(x0, 0), std::max(y0, 0), std::min(x1, SCREEN_W), std::min(y1, SCREEN_H)};
    return r.empty() ? ScreenRect{} : r;
  }
  constexpr bool operator==(const ScreenRect&) const = default;
};

}  // namespace velmic
