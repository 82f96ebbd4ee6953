#include "machine/terminal/colour_difference.h"

#include <cmath>
#include <numbers>

namespace velmic {

namespace {

constexpr double DEGREE = std::numbers::pi / 180;

// An sRGB component (0..255) as linear light.
double linear(uint32_t component) {
  const double c = component / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double lab_f(double t) {
  constexpr double EPSILON = 216.0 / 24389.0;  // (6/29)^3
  return t > EPSILON ? std::cbrt(t) : t * (841.0 / 108.0) + 4.0 / 29.0;
}

// An angle in degrees, from 0 up to 360.
double hue_of(double b, double a) {
  if (a == 0 && b == 0) return 0;
  const double h = std::atan2(b, a) / DEGREE;
  return h < 0 ? h + 360 : h;
}

double pow7_share(double c) {
  const double c7 = std::pow(c, 7);
  return std::sqrt(c7 / (c7 + 6103515625.0));  // 25^7
}

}  // namespace

Lab lab_of(uint32_t rgb) {
  const double r = linear(rgb >> 16 & 0xFF), g = linear(rgb >> 8 & 0xFF), b = linear(rgb & 0xFF);
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// As Sharma, Wu and Dalal give it (2005), hue differences and means taken
// the short way round the circle.
double ciede2000(const Lab& x, const Lab& y) {
  const double c_mean = (std::hypot(x.a, x.b) + std::hypot(y.a, y.b)) / 2;
  const double g = 0.5 * (1 - pow7_share(c_mean));
  const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
  const double c1 = std::hypot(a1, x.b), c2 = std::hypot(a2, y.b);
  const double h1 = hue_of(x.b, a1), h2 = hue_of(y.b, a2);
  const bool neutral = c1 * c2 == 0;  // a grey has no hue

  double dh = neutral ? 0 : h2 - h1;
  if (dh > 180) dh -= 360;
  else if (dh < -180) dh += 360;
  const double d_l = y.l - x.l, d_c = c2 - c1;
  const double d_h = 2 * std::sqrt(c1 * c2) * std::sin(dh / 2 * DEGREE);

  const double l_bar = (x.l + y.l) / 2, c_bar = (c1 + c2) / 2;
  double h_bar = h1 + h2;
  if (!neutral) h_bar = std::abs(h1 - h2) <= 180 ? h_bar / 2 : h_bar < 360 ? (h_bar + 360) / 2 : (h_bar - 360) / 2;
  const double t = 1 - 0.17 * std::cos((h_bar - 30) * DEGREE) + 0.24 * std::cos(2 * h_bar * DEGREE) +
                   0.32 * std::cos((3 * h_bar + 6) * DEGREE) - 0.20 * std::cos((4 * h_bar - 63) * DEGREE);
  const double l50 = (l_bar - 50) * (l_bar - 50);
  const double s_l = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double s_c = 1 + 0.045 * c_bar, s_h = 1 + 0.015 * c_bar * t;
  const double rotation = 30 * std::exp(-std::pow((h_bar - 275) / 25, 2));
  const double r_t = -2 * pow7_share(c_bar) * std::sin(2 * rotation * DEGREE);
  const double l = d_l / s_l, c = d_c / s_c, h = d_h / s_h;
  return std::sqrt(l * l + c * c + h * h + r_t * c * h);
}

}  // namespace velmic
