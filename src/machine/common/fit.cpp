#include "machine/common/fit.h"

#include <algorithm>
#include <cmath>

namespace velmic {

namespace {

// a / b rounded to the nearest integer, for a >= 0, b > 0.
int64_t rounded_div(int64_t a, int64_t b) { return (2 * a + b) / (2 * b); }

}  // namespace

FitRect fit_4_3(int width, int height) {
  const int64_t full_w = std::max(width, 0), full_h = std::max(height, 0);
  int64_t w = full_w, h = full_h;
  if (w * 3 > h * 4) w = rounded_div(h * 4, 3);
  else h = rounded_div(w * 3, 4);
  return {static_cast<int>((full_w - w) / 2), static_cast<int>((full_h - h) / 2), static_cast<int>(w),
          static_cast<int>(h)};
}

int source_of(int64_t i, int64_t scaled, int64_t screen) {
  return static_cast<int>((2 * i + 1) * screen / (2 * scaled));
}

int first_showing(int64_t s, int64_t scaled, int64_t screen) {
  const int64_t numerator = 2 * s * scaled - screen;
  return numerator <= 0 ? 0 : static_cast<int>((numerator + 2 * screen - 1) / (2 * screen));
}

}  // namespace velmic

namespace velmic {

namespace {

// How far whole factors fx, fy are from the VGA's pixel (fy / fx = 1.2).
double shape_error(int fx, int fy) {
  const double r = static_cast<double>(fy) / fx / 1.2;
  return r > 1 ? r : 1 / r;
}

}  // namespace

FitRect integer_fit(int width, int height) {
  int best_x = 0, best_y = 0;
  for (int fy = 1; fy * SCREEN_H <= height; ++fy)
    for (int fx = 1; fx * SCREEN_W <= width; ++fx) {
      if (fy < fx || 2 * fy > 3 * fx) continue;  // square to 2:3
      const int64_t area = int64_t{fx} * fy, best = int64_t{best_x} * best_y;
      if (area > best || (area == best && shape_error(fx, fy) < shape_error(best_x, best_y)))
        best_x = fx, best_y = fy;
    }
  if (best_x == 0) return fit_4_3(width, height);  // smaller than the screen itself
  const int w = best_x * SCREEN_W, h = best_y * SCREEN_H;
  return {(width - w) / 2, (height - h) / 2, w, h};
}

FitRect scaled_rect(Scale scale, int width, int height) {
  return scale == Scale::Integer ? integer_fit(width, height) : fit_4_3(width, height);
}

int sharp_factor(int scaled, int screen) { return std::max(1, scaled / screen); }

// In the copied picture (screen * factor pixels) output pixel i's centre
// falls at u; the two copied pixels around it belong to one screen pixel
// but over an edge.
Tap sharp_tap(int i, int scaled, int screen, int factor) {
  const int64_t big = int64_t{screen} * factor;
  // u * 2 * scaled = (2i + 1) * big - scaled: the centre, in copied pixels, less a half.
  const int64_t twice = (2 * int64_t{i} + 1) * big - scaled;
  const int64_t denominator = 2 * int64_t{scaled};
  if (twice <= 0) return {0, 0, 0};
  const int64_t left = twice / denominator;  // the copied pixel left of the centre
  const int64_t right = std::min(left + 1, big - 1);
  const int a = static_cast<int>(left / factor), b = static_cast<int>(right / factor);
  if (a == b) return {a, a, 0};
  const int64_t fraction = twice - left * denominator;  // of denominator
  return {a, b, static_cast<int>((fraction * 256 + denominator / 2) / denominator)};
}

namespace {

// A beam line's profile, t from 0 to 1 across it: a raised cosine, full at
// the centre, down to a quarter at the edges (the phosphor between lines is
// not quite black). Its integral over [0, t].
double beam_integral(double t) {
  constexpr double FLOOR = 0.25, PI = 3.14159265358979323846;
  // profile(t) = FLOOR + (1 - FLOOR) * (1 - cos(2 pi t)) / 2
  return FLOOR * t + (1 - FLOOR) * (t - std::sin(2 * PI * t) / (2 * PI)) / 2;
}

double beam_integral_to(double v) {  // over lines 0..v
  const double whole = std::floor(v);
  return whole * beam_integral(1) + beam_integral(v - whole);
}

}  // namespace

int beam_level(int i, int scaled) {
  constexpr int LINES = 2 * SCREEN_H;  // each row drawn twice
  // The first output row is centred on the first line's centre, so that at
  // two rows a line one is its centre and the next the gap.
  const double per_row = static_cast<double>(LINES) / scaled, offset = 0.5 - per_row / 2;
  const double from = i * per_row + offset, to = from + per_row;
  // A tube's picture is as bright as the card's colours: the gaps are
  // made up for at the lines' centres, which clip.
  constexpr double GAIN = 1.25;
  const double mean = (beam_integral_to(to) - beam_integral_to(from)) / (to - from);
  return static_cast<int>(std::min<long>(256, std::lround(GAIN * mean * 256)));
}

}  // namespace velmic
