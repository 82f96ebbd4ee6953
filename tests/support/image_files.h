// Screenshots (PNG) and recordings (GIF) decoded with libpng and giflib,
// and everything one must be to hold the frames it was made of.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "types.h"

namespace velmic::test {

using Pixels = std::vector<uint8_t>;
using Rgb8 = std::vector<uint8_t>;  // 768 bytes: red, green, blue of 256 entries

// 6-bit DAC levels as 8-bit colour components: rounded to nearest, 63 is 255.
Rgb8 scaled(const std::array<uint8_t, PALETTE_BYTES>& dac);

struct Png {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0;
  Rgb8 palette;
  Pixels pixels;
};

std::optional<Png> read_png(const std::string& path);

// A capture's size: the screen's, or at 4:3 (--capture-4-3).
struct Size {
  int width = SCREEN_W, height = SCREEN_H;
};

// The file is an indexed PNG of `frame` (of `size`) in `palette`.
void expect_png_of(const std::string& path, const Pixels& frame, const Rgb8& palette, Size size = {});

// One image of a GIF, and the screen as it stands once the image is drawn.
struct GifImage {
  int left, top, width, height;
  int delay_cs;
  int disposal;
  int transparent;
  bool local_palette;
  Rgb8 palette;    // the table its pixels are in
  Pixels screen;   // the index each pixel was last drawn with
  Pixels colours;  // what a viewer shows: red, green, blue of each pixel
};

struct Gif {
  int width = 0, height = 0;
  std::optional<int> loops;  // the NETSCAPE2.0 loop count
  std::vector<GifImage> images;
};

std::optional<Gif> read_gif(const std::string& path);

// Everything a recording of `frames` (of `size`) shown in `palettes` must be.
void expect_gif_of(const std::string& path, const std::vector<Pixels>& frames, const std::vector<Rgb8>& palettes,
                   Size size = {});

// An animated PNG as Python's PIL (python3-pil) decodes it: every frame
// whole, in palette indices, and how long each shows.
struct Animation {
  int width = 0, height = 0;
  int loops = -1;  // 0: for ever
  Rgb8 palette;
  std::vector<Pixels> frames;
  std::vector<double> durations_ms;
};
// Null, with `error` set, when PIL cannot read it as indexed frames.
std::optional<Animation> decode_with_pil(const std::string& path, std::string& error);

// Its frames as ffmpeg decodes them, as red, green, blue (ffmpeg keeps no
// indices of an animated PNG): a second decoder, stricter than PIL about
// the first frame covering the image. Empty, with `error` set, when it
// cannot.
// Only the frames numbered (from 0) in `only`, when it names any: a long
// video at 960 x 720 decodes to more than a test should write.
std::vector<Pixels> decode_with_ffmpeg(const std::string& path, Size size, std::string& error,
                                       const std::vector<size_t>& only = {});

// Each index of `frame` as its colour in `palette`.
Pixels colours_of(const Pixels& frame, const Rgb8& palette);

// Everything an animated PNG of `frames` (of `size`) in `palette` must be,
// decoded by PIL and by ffmpeg: each frame decoded to it (a frame equal to
// the one before lengthens that one), loops for ever, each frame 1/70.086 s.
void expect_apng_of(const std::string& path, const std::vector<Pixels>& frames, const Rgb8& palette, Size size = {});

// A frame at `size`, worked out here on its own: each pixel the screen
// pixel under its centre.
Pixels at_size(const Pixels& frame, Size size);

}  // namespace velmic::test
