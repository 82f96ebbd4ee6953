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

// The rows that differ between two frames, as the machine says them: whole
// rows, nothing beyond.
inline ScreenRect rows_changed(const Pixels& before, const Pixels& after) {
  int first = SCREEN_H, end = 0;
  for (int y = 0; y < SCREEN_H; ++y)
    if (!std::equal(before.begin() + y * SCREEN_W, before.begin() + (y + 1) * SCREEN_W, after.begin() + y * SCREEN_W))
      first = std::min(first, y), end = y + 1;
  return first < end ? ScreenRect::rows(first, end) : ScreenRect{};
}

// The frames shown one after the other, numbered from 1. With `tight`, each
// picture says only the rows that changed (the whole screen for a new
// palette), and the first says rows 0 to 9, as a recording started in the
// middle of a run is told; else every picture may differ anywhere.
inline void feed(FrameSink& sink, const Synthetic& s, bool tight = false) {
  for (size_t i = 0; i < s.frames.size(); ++i) {
    Picture p = picture_of(s.frames[i], s.palettes[i], i + 1);
    if (tight)
      p.changed = i == 0                         ? ScreenRect::rows(0, 10)
                  : s.palettes[i] != s.palettes[i - 1] ? ScreenRect::whole()
                                                       : rows_changed(s.frames[i - 1], s.frames[i]);
    sink.frame(p);
  }
}

inline std::vector<Rgb8> scaled_all(const Synthetic& s) {
  std::vector<Rgb8> out;
  for (const auto& p : s.palettes) out.push_back(scaled(p));
  return out;
}

}  // namespace velmic::test
