// The 320 x 200 picture at the 4:3 of a VGA monitor, in whatever grid of
// pixels a display has (a window's, a terminal's half-cells), scaled
// nearest-neighbour: each output pixel shows the screen pixel under its
// centre.
#pragma once

#include <cstdint>

namespace velmic {

struct FitRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const FitRect&) const = default;
};

// The largest 4:3 rectangle of an output `width` x `height` pixels, centred
// (its sides rounded to the nearest pixel, halves up; the bars' odd pixel
// goes right and below).
FitRect fit_4_3(int width, int height);

// The screen row or column under the centre of pixel `i` of `scaled` pixels
// that show `screen` of them.
int source_of(int64_t i, int64_t scaled, int64_t screen);

// The first of `scaled` pixels that shows screen row or column `s` or a
// later one: the least i with source_of(i, scaled, screen) >= s.
int first_showing(int64_t s, int64_t scaled, int64_t screen);

}  // namespace velmic
