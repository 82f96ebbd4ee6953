// Palette indices to 32-bit pixels, for any display that takes 0xAARRGGBB
// words: a 256-entry table built from the DAC, then one lookup per pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/platform.h"

namespace velmic {

// Entry i is palette entry i as 0xFFRRGGBB, each 6-bit component scaled by
// dac_to_8bit().
using PixelTable = std::array<uint32_t, 256>;

PixelTable make_pixel_table(Palette dac);

// pixels[k] = table[indices[k]] for all 64,000 pixels of a frame.
void expand_frame(Frame indices, const PixelTable& table, std::span<uint32_t, SCREEN_BYTES> pixels);

}  // namespace velmic
