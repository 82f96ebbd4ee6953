// How different two colours look: CIEDE2000, the CIE's colour difference,
// on CIELAB (D65) of sRGB colours. The terminal's 256 colours are chosen by
// it, so that a colour goes to one that looks near, not merely to one whose
// components are near (those pick greys for dark greens and reds).
#pragma once

#include <cstdint>

namespace velmic {

struct Lab {
  double l = 0, a = 0, b = 0;
};

// 0xRRGGBB (sRGB) in CIELAB, white point D65.
Lab lab_of(uint32_t rgb);

// ΔE00 of two colours (parametric factors 1): about 1 is a difference
// just seen.
double ciede2000(const Lab& x, const Lab& y);

}  // namespace velmic
