#include "platform/palette_expand.h"

#include "platform/rgb.h"

namespace velmic {

PixelTable make_pixel_table(Palette dac) {
  PixelTable table{};
  for (size_t i = 0; i < table.size(); ++i) {
    const uint32_t r = dac_to_8bit(dac[3 * i]);
    const uint32_t g = dac_to_8bit(dac[3 * i + 1]);
    const uint32_t b = dac_to_8bit(dac[3 * i + 2]);
    table[i] = 0xFF000000u | r << 16 | g << 8 | b;
  }
  return table;
}

void expand_frame(Frame indices, const PixelTable& table, std::span<uint32_t, SCREEN_BYTES> pixels) {
  const uint8_t* in = indices.data();   // next palette index to expand
  uint32_t* out = pixels.data();        // where its pixel goes
  for (size_t k = 0; k < SCREEN_BYTES; ++k) out[k] = table[in[k]];
}

}  // namespace velmic
