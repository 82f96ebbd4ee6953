// The DAC's colours on a display of today: 6-bit levels as 8-bit ones, and
// palette indices as 32-bit pixels for any display that takes 0xAARRGGBB
// words (a 256-entry table built from the DAC, then one lookup per pixel).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform.h"
#include "screen_rect.h"

namespace velmic {

// A 6-bit DAC level on an 8-bit display: 0 stays 0, 63 is 255, and the
// levels between are spread evenly (rounded to nearest).
constexpr uint8_t dac_to_8bit(uint8_t level) { return static_cast<uint8_t>(((level & 0x3F) * 255 + 31) / 63); }
static_assert(dac_to_8bit(0) == 0 && dac_to_8bit(63) == 255 && dac_to_8bit(32) == 130);

// Entry i is palette entry i as 0xFFRRGGBB, each 6-bit component scaled by
// dac_to_8bit().
using PixelTable = std::array<uint32_t, 256>;

PixelTable make_pixel_table(Palette dac);
// The same colours as R, G, B, A bytes in memory (0xFFBBGGRR on a
// little-endian machine), the order of a canvas's ImageData.
PixelTable make_rgba_table(Palette dac);

// pixels[k] = table[indices[k]] for all 64,000 pixels of a frame.
void expand_frame(Frame indices, const PixelTable& table, std::span<uint32_t, SCREEN_BYTES> pixels);
// The same for the rows `rows` spans (every column), the rest left alone.
void expand_rows(Frame indices, const PixelTable& table, std::span<uint32_t, SCREEN_BYTES> pixels, ScreenRect rows);

}  // namespace velmic
