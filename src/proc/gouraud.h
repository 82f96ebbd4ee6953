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
// alone. The AVX2 one runs where the processor has it and sets up the same
// spans, eight rows at a time.
void set_up_spans(const Edge& a, const Edge& b, uint32_t t0, int16_t row, uint32_t rows, Spans& s);
// Fills the spans into the 64,000-byte frame: pixel i of a span gets bits
// 8..15 of colour + i * step. The AVX2 one fills the same bytes.
void fill_spans(uint8_t* frame, const Spans& s);
#if defined(__x86_64__) || defined(__i386__)
void set_up_spans_avx2(const Edge& a, const Edge& b, uint32_t t0, int16_t row, uint32_t rows, Spans& s);
void fill_spans_avx2(uint8_t* frame, const Spans& s);
#endif

// The nine inputs of each triangle of a drawing pass, in drawing order:
// room for every face.
struct Triangles {
  int count = 0;
  int32_t X1[FACES], X2[FACES], X3[FACES];
  int32_t Y1[FACES], Y2[FACES], Y3[FACES];
  int32_t K1[FACES], K2[FACES], K3[FACES];
};

class Gouraud {
 public:
  explicit Gouraud(std::span<uint8_t, SCREEN_BYTES> bufor) : BUFOR(bufor.data()) {}

  void GOURAUDSHADE();

  // Draws the triangles in order, as GOURAUDSHADE on each in turn draws
  // them. Where the processor has AVX2, eight triangles at a time are
  // worked out up to their spans, and the inputs and working values below
  // are left alone; elsewhere each goes through GOURAUDSHADE.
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

 private:
#if defined(__x86_64__) || defined(__i386__)
  // Eight triangles' parts, as GOURAUDSHADE would draw them.
  struct Plans {
    struct Edges {
      int32_t x[8], k[8];
    };
    int32_t upper_row[8], upper_rows[8], lower_row[8], lower_rows[8];  // rows on screen
    Edges upper_a, upper_b, lower_a, lower_b;  // the parts' edges at their first row
    int32_t dx12[8], dk12[8], dx13[8], dk13[8], dx23[8], dk23[8];
  };
  void plan_eight(const Triangles& triangles, int first, Plans& plans);
  void draw_all_avx2(const Triangles& triangles);
#endif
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
