// Made-up frames and palettes for the sinks' own tests: blocks of a colour
// of their own on a background of every other index, and ramps of colours.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "image_files.h"
#include "machine/common/sink.h"
#include "types.h"

namespace velmic::test {

struct Synthetic {
  std::vector<Pixels> frames;
  std::vector<std::array<uint8_t, PALETTE_BYTES>> palettes;  // the palette of each frame
};

// Frame `number` as a sink is handed it; it may differ anywhere from the one
// before.
inline Picture picture_of(const std::vector<uint8_t>& pixels, const std::array<uint8_t, PALETTE_BYTES>& palette,
                          uint64_t number) {
  Picture p;
  std::copy_n(pixels.begin(), SCREEN_BYTES, p.pixels.begin());
  p.palette = palette;
  p.frame = number;
  p.version = number;
  p.changed = ScreenRect::whole();
  return p;
}

inline std::array<uint8_t, PALETTE_BYTES> ramp_palette(int shift) {
  std::array<uint8_t, PALETTE_BYTES> p{};
  for (int i = 0; i < PALETTE_BYTES; ++i) p[i] = static_cast<uint8_t>((i / 3 + shift * (i % 3 + 1)) % 64);
  return p;
}

// A frame of indices 0 to 249 with a w x h block of `colour` (250 or more)
// at (x, y).
inline Pixels frame_with_block(int x, int y, int w, int h, uint8_t colour) {
  Pixels f(SCREEN_BYTES);
  for (int i = 0; i < SCREEN_BYTES; ++i) f[i] = static_cast<uint8_t>((i % SCREEN_W + 2 * (i / SCREEN_W)) % 250);
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) f[j * SCREEN_W + i] = colour;
  return f;
}

// The frames shown one after the other, numbered from 1.
inline void feed(FrameSink& sink, const Synthetic& s) {
  for (size_t i = 0; i < s.frames.size(); ++i)
    sink.frame(picture_of(s.frames[i], s.palettes[i], i + 1));
}

inline std::vector<Rgb8> scaled_all(const Synthetic& s) {
  std::vector<Rgb8> out;
  for (const auto& p : s.palettes) out.push_back(scaled(p));
  return out;
}

}  // namespace velmic::test
