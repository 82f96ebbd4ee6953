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

#include "spans.h"
#include "types.h"

namespace velmic {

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
  void SORTUJ();         // orders the corners by row
  void LICZPRZYROSTY();  // edge set-up: start values and per-row steps
  bool OBLICZENIA1();    // upper part; false when it ran off the bottom
  void OBLICZENIA2();    // lower part
  // Sets up a part's spans (set_up_spans).
  void POROWNAJ(int16_t row, uint32_t t0, uint32_t rows, const Edge& a, const Edge& b);
  // Fills the triangle's spans, once both parts have set theirs up.
  void RESZTA();

  Spans spans_;  // the triangle being drawn, or the pass's 8 or 16
  uint8_t* BUFOR;  // the frame being drawn
};

}  // namespace velmic
