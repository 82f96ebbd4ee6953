// Pictures made from a fuzzer's bytes, for the targets of the recording
// encoders: a screen and a palette changed by a list of operations, each an
// operation byte and its arguments (missing bytes are 0).
//
//   0 x y w h c      fill a rectangle with colour c
//   1 x y w h s m    fill it with noise of seed s, colours masked by m
//   2 x y w h c      every index from c on, counting up across it
//   3 x y c          one pixel
//   4 i r g b        one palette entry (6-bit levels)
//   5 s              a whole palette of noise
//   6 n              show the picture n % 4 + 1 times
//
// x is two bytes (little-endian), the others one; rectangles are cut to the
// screen. Each picture shown says what changed since the one before, as the
// machine does: the rows of every rectangle and pixel drawn (nothing for a
// picture shown again), the whole screen after a palette entry changed. The screen starts at colour 0 in the palette of entry i = (i, i, i)
// levels i / 4.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/common/picture.h"

namespace velmic::fuzz {

class PictureScript {
 public:
  explicit PictureScript(std::string_view bytes) : bytes_(bytes) {
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) picture_.palette[static_cast<size_t>(3 * i + c)] = static_cast<uint8_t>(i / 4);
  }

  // Runs the operations; `show` is called with the picture each time it is
  // shown, at most `max_shown` times.
  template <typename Show>
  void run(size_t max_shown, Show show) {
    size_t shown = 0;
    while (at_ < bytes_.size() && shown < max_shown) {
      const uint8_t op = byte() % 7;
      if (op <= 2) rectangle(op);
      else if (op == 3) {
        const int px = x(), py = y();
        pixel(px, py) = byte();
        drew(py, py + 1);
      } else if (op == 4) {
        entry(byte());
        changed_ = ScreenRect::whole();
      } else if (op == 5) {
        noise_palette(byte());
        changed_ = ScreenRect::whole();
      } else {
        for (int n = byte() % 4 + 1; n > 0 && shown < max_shown; --n, ++shown) {
          picture_.changed = changed_;
          changed_ = ScreenRect{};
          show(picture_);
        }
      }
    }
  }
  const Picture& picture() const { return picture_; }

 private:
  uint8_t byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
  int x() {
    const int low = byte();
    return (low | byte() << 8) % SCREEN_W;
  }
  int y() { return byte() % SCREEN_H; }
  void drew(int top, int bottom) { changed_ = changed_.united(ScreenRect::rows(top, bottom)); }
  uint8_t& pixel(int px, int py) { return picture_.pixels[static_cast<size_t>(py * SCREEN_W + px)]; }

  // A small generator of noise: xorshift32.
  static uint32_t next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }

  void rectangle(uint8_t op) {
    const int left = x(), top = y();
    const int right = std::min(SCREEN_W, left + x() + 1), bottom = std::min(SCREEN_H, top + y() + 1);
    const uint8_t a = byte(), b = op == 1 ? byte() : 0;
    drew(top, bottom);
    uint32_t state = 0x9E3779B9u ^ a;  // the noise's
    int count = a;                     // the next index counted
    for (int py = top; py < bottom; ++py)
      for (int px = left; px < right; ++px) {
        if (op == 0) pixel(px, py) = a;
        else if (op == 1) pixel(px, py) = static_cast<uint8_t>(next(state) & b);
        else pixel(px, py) = static_cast<uint8_t>(count++);
      }
  }

  void entry(uint8_t index) {
    for (int c = 0; c < 3; ++c) picture_.palette[static_cast<size_t>(3 * index + c)] = byte() & 63;
  }

  void noise_palette(uint8_t seed) {
    uint32_t state = 0x85EBCA6Bu ^ seed;
    for (uint8_t& level : picture_.palette) level = next(state) & 63;
  }

  std::string_view bytes_;
  size_t at_ = 0;  // the next byte to read
  Picture picture_;
  ScreenRect changed_ = ScreenRect::whole();  // since the picture shown last
};

}  // namespace velmic::fuzz
