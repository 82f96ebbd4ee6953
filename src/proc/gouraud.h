// GOURAUD: the Gouraud triangle rasteriser.
//
// Set the nine inputs, call GOURAUDSHADE(). The triangle is filled into the
// 320 x 200 frame with the corner colours interpolated in 24.8 fixed point
// along the edges and across each row, clipped to rows 0..199 and columns
// 0..318. The call reorders the corners in place (sorted by row).
//
// Any nine values are accepted. Whatever they are, the call ends after at
// most 65,536 row steps per part, writes only rows 0..199 and columns 0..318,
// and, for corner colours in 0..255, writes no colour outside the range of
// the three corner colours.
#pragma once

#include <cstdint>
#include <span>

#include "types.h"

namespace velmic {

// One edge of a part: x and colour at the part's start and their steps per
// row, all 24.8.
struct Edge {
  int32_t x, k, dx, dk;
};

// The spans of one triangle, one per row drawn, as the fill takes them: at
// most the 200 rows of the screen, and room for a last group of eight.
struct Spans {
  static constexpr uint32_t ROOM = SCREEN_H + 8;
  uint32_t count = 0;
  int32_t offset[ROOM];     // first pixel drawn, from the frame's start
  int32_t width[ROOM];      // pixels, 0 for a row left alone
  uint32_t colour[ROOM];    // 24.8 colour at the first pixel
  uint32_t step[ROOM];      // 24.8 colour step per pixel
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

struct Kernels;

class Gouraud {
 public:
  explicit Gouraud(std::span<uint8_t, SCREEN_BYTES> bufor) : BUFOR(bufor.data()) {}

  void GOURAUDSHADE();

  // Draws the triangles in order, as GOURAUDSHADE on each in turn draws
  // them. With wide kernels, eight triangles at a time are worked out up to
  // their spans, and the inputs and working values below are left alone;
  // the plain way takes each through GOURAUDSHADE.
  void draw_all(const Triangles& triangles);

  // Inputs: the corners' columns, rows and colour indices.
  int32_t X1 = 0, X2 = 0, X3 = 0;
  int32_t Y1 = 0, Y2 = 0, Y3 = 0;
  int32_t K1 = 0, K2 = 0, K3 = 0;

  // Working state, 24.8 fixed point: per-row steps and current values of
  // x and colour along edges 1-2, 1-3 (the long edge) and 2-3.
  int32_t DX12 = 0, DX13 = 0, DX23 = 0;
  int32_t X12 = 0, X13 = 0, X23 = 0;
  int32_t DK12 = 0, DK13 = 0, DK23 = 0;
  int32_t K12 = 0, K13 = 0, K23 = 0;
  int32_t DK = 0;  // colour step per pixel of the current span
  int16_t YA = 0;  // the current row

  const Kernels* wide = nullptr;  // the path's kernels; none: the plain way

 private:
  void draw_all_wide(const Triangles& triangles);
  void SORTUJ();         // orders the corners by row
  void LICZPRZYROSTY();  // edge set-up: start values and per-row steps
  bool OBLICZENIA1();    // upper part; false when it ran off the bottom
  void OBLICZENIA2();    // lower part
  // Sets up a part's spans (set_up_spans).
  void POROWNAJ(int16_t row, uint32_t t0, uint32_t rows, const Edge& a, const Edge& b);
  // Fills the triangle's spans, once both parts have set theirs up.
  void RESZTA();

  Spans spans_;  // the triangle being drawn
  uint8_t* BUFOR;  // the frame being drawn
};

}  // namespace velmic
