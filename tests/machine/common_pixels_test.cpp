// Palette indices to 32-bit display pixels.
#include <gtest/gtest.h>

#include "machine/common/pixels.h"
#include "velmic.h"

namespace velmic {
namespace {

TEST(PaletteExpand, TableHoldsTheDacScaledTo8BitsAsXrgb) {
  std::array<uint8_t, PALETTE_BYTES> dac = palette_of(Variant::B);
  dac[3 * 7] = 32, dac[3 * 7 + 1] = 0, dac[3 * 7 + 2] = 63;
  const PixelTable table = make_pixel_table(dac);
  struct Case {
    int entry;
    uint32_t pixel;
  };
  const Case cases[] = {
      {0, 0xFF000000}, {1, 0xFF040000}, {7, 0xFF8200FF}, {64, 0xFFFF0000},
      {109, 0xFFFFB600}, {128, 0xFFFFFF00}, {255, 0xFFFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(table[c.entry], c.pixel) << "entry " << c.entry;
}

TEST(PaletteExpand, EveryPixelGoesThroughTheTable) {
  PixelTable table;
  for (uint32_t i = 0; i < 256; ++i) table[i] = 0x01000000u * i + 0x00ABCDu + i;
  std::array<uint8_t, SCREEN_BYTES> frame;
  for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>(k * 7 + k / 320);
  std::array<uint32_t, SCREEN_BYTES> pixels;
  pixels.fill(0xDEADBEEF);
  expand_frame(frame, table, pixels);
  for (size_t k = 0; k < frame.size(); ++k) ASSERT_EQ(pixels[k], table[frame[k]]) << "pixel " << k;
}

}  // namespace
}  // namespace velmic
