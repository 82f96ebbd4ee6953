#include "machine/common/fit.h"

#include <algorithm>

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
