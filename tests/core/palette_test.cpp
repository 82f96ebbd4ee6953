// The two variants' palettes and the clear.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_platform.h"
#include "velmic.h"

namespace velmic {
namespace {

// Reads colours out of the variants' flat palette tables, three consecutive components to an
// entry, and holds them against sample entries, ramp rules and the plateau at full white. The last
// test builds a program for either variant and shows that clear() overwrites the whole of BUFOR
// with the background index kept in KOLORTLA. The sampled components run from 0 to 63, the range
// of a VGA DAC register.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb entry(Variant v, int i) {
  const auto& p = palette_of(v);
  return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

TEST(Palette, SampleEntries) {
  struct Case {
    int entry;
    Rgb a, b;
  };
  // B raises red first, then green, then blue: entry 109 has 109 - 64 = 45 green, entry 173 has
  // 173 - 128 = 45 blue.
  const Case cases[] = {
      {0, {0, 0, 0}, {0, 0, 0}},        {1, {0, 0, 0}, {1, 0, 0}},
      {2, {0, 1, 0}, {2, 0, 0}},        {32, {0, 12, 0}, {32, 0, 0}},
      {64, {0, 24, 0}, {63, 0, 0}},     {109, {1, 39, 0}, {63, 45, 0}},
      {128, {2, 45, 0}, {63, 63, 0}},   {173, {16, 63, 0}, {63, 63, 45}},
      {191, {28, 63, 0}, {63, 63, 63}}, {250, {63, 63, 0}, {63, 63, 63}},
      {255, {63, 63, 0}, {63, 63, 63}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entry(Variant::A, c.entry), c.a) << "A " << c.entry;
    EXPECT_EQ(entry(Variant::B, c.entry), c.b) << "B " << c.entry;
  }
}

TEST(Palette, VariantARampsNeverFallAndStepByOne) {
  for (int i = 1; i < 256; ++i) {
    const Rgb prev = entry(Variant::A, i - 1), cur = entry(Variant::A, i);
    EXPECT_TRUE(cur.r - prev.r == 0 || cur.r - prev.r == 1) << i;
    EXPECT_TRUE(cur.g - prev.g == 0 || cur.g - prev.g == 1) << i;
    EXPECT_EQ(cur.b, 0);
  }
  EXPECT_EQ(entry(Variant::A, 172).g, 62);  // green reaches 63 at 173
  EXPECT_EQ(entry(Variant::A, 249).r, 62);  // red reaches 63 at 250
  for (int i = 191; i < 256; ++i) EXPECT_EQ(entry(Variant::B, i), (Rgb{63, 63, 63}));
}

TEST(Palette, ClearFillsEveryByteWithTheVariantsColour) {
  for (auto [variant, colour] : {std::pair{Variant::A, 32}, std::pair{Variant::B, 0}}) {
    test::FakePlatform platform;
    VelmicProgram program(platform, variant);
    // 0x77 is neither 32 nor 0, so a byte that clear() missed would still show.
    program.BUFOR.fill(0x77);
    program.clear();
    EXPECT_TRUE(std::all_of(program.BUFOR.begin(), program.BUFOR.end(), [&](uint8_t b) { return b == colour; }));
    EXPECT_EQ(program.KOLORTLA, colour);
  }
}

}  // namespace
}  // namespace velmic
