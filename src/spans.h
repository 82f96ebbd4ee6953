// The rasteriser's working records, shared by GOURAUD (proc/gouraud.h) and
// the wide kernels that draw its triangles eight at a time.
#pragma once

#include <cstdint>

#include "types.h"

namespace velmic {

// One edge of a part: x and colour at the part's start and their steps per
// row, all 24.8.
struct Edge {
  int32_t x, k, dx, dk;
};

// The spans of one triangle or of a drawing pass's PASS, one per row
// drawn, as the fill takes them: at most the 200 rows of the screen each,
// and room for a last group of rows set up past the end.
struct Spans {
  static constexpr int PASS = 16;
  static constexpr uint32_t ROOM = PASS * SCREEN_H + 32;
  uint32_t count = 0;
  int32_t offset[ROOM];     // first pixel drawn, from the frame's start; 0 for a row left alone
  int32_t width[ROOM];      // pixels, 0 for a row left alone
  uint32_t colour[ROOM];    // 24.8 colour at the first pixel
  uint32_t step[ROOM];      // 24.8 colour step per pixel
  // Bit i set for each pixel i < 32 drawn: what a masked store of the
  // span's first 32 pixels needs. Only the AVX-512 path's drawing pass sets
  // it up, for its own fill.
  uint32_t first_pixels[ROOM];
};

// Adds the spans of `rows` rows from row `row` (on screen) down, between
// edges a and b taken t0 steps on at the first. A row whose ends fall in
// one column, or wholly right of column 318 or left of column 1, is left
// alone. The wide kernels set up the same spans, eight rows at a time.
void set_up_spans(const Edge& a, const Edge& b, uint32_t t0, int16_t row, uint32_t rows, Spans& s);
// Fills the spans into the 64,000-byte frame: pixel i of a span gets bits
// 8..15 of colour + i * step. The wide kernels fill the same bytes.
void fill_spans(uint8_t* frame, const Spans& s);

// The nine inputs of each triangle of a drawing pass, in drawing order:
// room for every face.
struct Triangles {
  int count = 0;
  int32_t X1[FACES], X2[FACES], X3[FACES];
  int32_t Y1[FACES], Y2[FACES], Y3[FACES];
  int32_t K1[FACES], K2[FACES], K3[FACES];
};

}  // namespace velmic
