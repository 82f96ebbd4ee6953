// The screen buffer, the two palettes, the clear and the presentation.
#include <algorithm>
#include <cstring>

#include "velmic.h"

namespace velmic {

namespace {

// Variant A: for the levels 1..63, the first entry that reaches the level.
constexpr uint8_t GREEN_STEPS[63] = {
    2,   4,   7,   10,  12,  15,  17,  20,  23,  25,  28,  30,  33,  36,  38,  41,
    44,  46,  49,  52,  55,  57,  60,  63,  66,  68,  71,  74,  77,  80,  83,  86,
    89,  92,  95,  98,  101, 104, 107, 110, 113, 116, 119, 122, 126, 129, 132, 135,
    137, 140, 143, 146, 149, 151, 154, 156, 159, 161, 164, 166, 168, 171, 173};
constexpr uint8_t RED_STEPS[63] = {
    109, 124, 132, 138, 143, 147, 151, 154, 157, 159, 162, 164, 166, 168, 170, 172,
    174, 176, 177, 179, 181, 182, 184, 185, 187, 188, 190, 191, 192, 194, 195, 197,
    198, 199, 201, 202, 203, 204, 206, 207, 208, 210, 211, 212, 214, 215, 217, 218,
    219, 221, 222, 224, 225, 227, 229, 231, 232, 235, 237, 239, 242, 245, 250};

constexpr uint8_t level(const uint8_t (&steps)[63], int entry) {
  uint8_t n = 0;
  for (uint8_t first : steps) n += first <= entry;
  return n;
}

// A green ramp that turns yellow at the top; blue is 0 throughout.
constexpr std::array<uint8_t, PALETTE_BYTES> make_palette_a() {
  std::array<uint8_t, PALETTE_BYTES> pal{};
  for (int i = 0; i < 256; ++i) {
    pal[3 * i] = level(RED_STEPS, i);
    pal[3 * i + 1] = level(GREEN_STEPS, i);
  }
  return pal;
}

constexpr uint8_t clamp63(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 63 ? 63 : v); }

// Black through red and yellow to white.
constexpr std::array<uint8_t, PALETTE_BYTES> make_palette_b() {
  std::array<uint8_t, PALETTE_BYTES> pal{};
  for (int i = 0; i < 256; ++i) {
    pal[3 * i] = clamp63(i);
    pal[3 * i + 1] = clamp63(i - 64);
    pal[3 * i + 2] = clamp63(i - 128);
  }
  return pal;
}

constexpr std::array<uint8_t, PALETTE_BYTES> PAL_A = make_palette_a();
constexpr std::array<uint8_t, PALETTE_BYTES> PAL_B = make_palette_b();

}  // namespace

const std::array<uint8_t, PALETTE_BYTES>& palette_of(Variant variant) {
  return variant == Variant::A ? PAL_A : PAL_B;
}

uint8_t clear_colour_of(Variant variant) { return variant == Variant::A ? 32 : 0; }

// The original stores 16,000 words with the clear colour in all four
// bytes; every byte ends the same either way, and memset moves them fastest.
// Rows outside `written` hold the clear colour already: what the original's
// store leaves there is what they hold.
void VelmicProgram::clear() {
  if (!written.empty())
    std::memset(BUFOR.data() + written.y0 * SCREEN_W, KOLORTLA, static_cast<size_t>(written.height()) * SCREEN_W);
  unshown = unshown.united(written);
  written = ScreenRect{};
}

void VelmicProgram::wrote_rows(int top, int bottom) {
  written = written.united(ScreenRect::rows(top, bottom));
  unshown = unshown.united(ScreenRect::rows(top, bottom));
}

void VelmicProgram::USTAWPALETE() { platform_.load_palette(PAL); }
void VelmicProgram::RASTER() { platform_.wait_retrace(); }
void VelmicProgram::NAEKRAN() {
  platform_.next_frame_changes(unshown);
  platform_.copy_frame(BUFOR);
  unshown = ScreenRect{};
}

}  // namespace velmic
