// The 320 x 200 picture at the 4:3 of a VGA monitor, in whatever grid of
// pixels a display has (a window's, a terminal's half-cells), scaled
// nearest-neighbour: each output pixel shows the screen pixel under its
// centre.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "types.h"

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

namespace velmic {

// How a display scales the picture.
enum class Scale : uint8_t {
  Nearest,  // each output pixel the screen pixel under its centre, at 4:3
  Sharp,    // whole-factor copies of each pixel, then smoothly to 4:3: even rows, crisp edges
  Integer,  // whole factors only, the rest border
  Crt,      // 4:3 with the VGA's 400 beam lines (each row drawn twice) and dark gaps between
};

// The scales by the names --scale and the page's scale= take, the default
// first.
constexpr std::pair<std::string_view, Scale> SCALE_NAMES[] = {
    {"sharp", Scale::Sharp}, {"nearest", Scale::Nearest}, {"integer", Scale::Integer}, {"crt", Scale::Crt}};

// The picture at whole factors: the largest that fits, its pixels as near the
// VGA's 5:6 (1.2 times as tall as wide) as whole factors allow within square
// to 2:3; on a tie of size, the nearer to 5:6. Centred.
FitRect integer_fit(int width, int height);
FitRect scaled_rect(Scale scale, int width, int height);

// One output pixel of a smooth scale: the mix of two neighbouring screen
// rows (or columns), `weight` / 256 of the second.
struct Tap {
  int first = 0, second = 0;
  int weight = 0;  // 0..256
};
// Sharp scaling of `screen` pixels to `scaled` ones: each screen pixel made
// `factor` pixels by copying, then the result scaled linearly to `scaled`;
// only output pixels over an edge between two screen pixels mix them.
// `factor` is the largest whole one that fits (at least 1).
int sharp_factor(int scaled, int screen);
Tap sharp_tap(int i, int scaled, int screen, int factor);

// The brightness (0..256) of output row `i` of `scaled` rows showing the
// VGA's 400 beam lines: a beam's profile across its line, averaged over the
// output row, brightest at each line's centre, dark between lines.
int beam_level(int i, int scaled);

}  // namespace velmic
