// The wide kernels: the stages' work several vertices, rows or triangles at
// a time, each giving exactly the plain way's bits. One source is built once
// for the baseline instruction set and, on x86-64, once more for AVX2 and
// once for AVX-512 (its kernels in double once more, in 64-byte vectors); a
// module holds the table of the path it was given, or none for the plain
// way.
#pragma once

#include <cstdint>

#include "cpu.h"
#include "spans.h"
#include "types.h"

namespace velmic {

// The depth sort's keys are ranked in groups of this many (NaN after the
// last key), a whole number of vectors on every path.
inline constexpr int RANK_GROUP = 16;

// The fills' mask of a span's last block of n pixels: from offset 32 - n
// on, n bytes of all ones, then zeros enough for any block of up to 32.
inline constexpr uint8_t FIRST_BYTES[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// What the projection reads of the camera.
struct CameraBasis {
  float XE, YE, ZE;  // the eye
  float VX, VY, VZ;  // view vector
  float UX, UY, UZ;  // horizontal axis
  float WX, WY, WZ;  // vertical axis
  float U, W;        // the axes' lengths
  float SX, SY;      // scales
  float XRESPOL, YRESPOL;  // picture centre
};

// Eight triangles' rows, as GOURAUDSHADE would draw them: the rows both
// parts draw on screen are one run from `row` on, the first `upper_rows` of
// them between edges 1-2 and 1-3, the rest between edges 2-3 and 1-3. Each
// edge is given at the run's first row, the 2-3 edge as if it went on
// backwards to there, so that on row r of the run every edge is at
// x + r * dx (wrapping), whichever part the row is in. `small` is all
// ones where every corner colour is within -2^15..2^15-1: then the
// colours of every edge on the rows drawn lie between its corners' (the
// steps are truncated towards zero), and no span's colour difference
// reaches 2^24.
struct Plans {
  struct Edges {
    int32_t x[8], k[8], dx[8], dk[8];
  };
  int32_t row[8], rows[8], upper_rows[8], small[8];
  Edges upper, lower, long_edge;  // edges 1-2, 2-3 and 1-3
};

// The vertices the lighting and the projection take at a time.
inline constexpr int VERTEX_LANES = 8;

struct Kernels {
  // Eight vertices' LICZKOLOR rounded to the nearest integer: lane i's
  // inputs are the light at `light` less points[i] (SXP, SYP, SZP) and
  // normals[i] (NXP, NYP, NZP).
  // Returns a bit for each lane whose `rounded` is sure to be
  // fpu::to_int32 of the extended value; the others (too near a
  // half-integer, a 0/0, out of range) are for the extended way.
  unsigned (*rounded_colours)(const PUNKT3D* points, const PUNKT3D* normals, const float (&light)[3],
                              int32_t (&rounded)[VERTEX_LANES]);
  // CAMERA of src[0..7]: a bit for each point sure to be in front of the
  // eye with exactly CAMERA's screen position, which is then in dst; the
  // others are for CAMERA (dst[0..7] is written whole: theirs hold 0).
  unsigned (*project_eight)(const CameraBasis& camera, const PUNKT3D* src, PUNKT2D* dst);
  // ROTACJAX's three turns of points[0..n): (y, z), then (x, z), then
  // (x, y), each (u, v) to (u c - v s, u s + v c) with c[i], s[i] the
  // extended cosine and sine of turn i to the nearest double (about Y, the
  // sine negated) and each result stored as float32 before the next turn.
  // A point whose six results are sure to be the extended ones gets them;
  // the others are left as they were and their indices listed in `unsure`
  // (room for n). Returns how many were listed.
  int (*turn_three)(PUNKT3D* points, int n, const double (&c)[3], const double (&s)[3], uint16_t* unsure);
  // WIDOCZNOSC of faces[0..n) on the screen positions of the VERTICES
  // points at `screen`: the numbers of the faces turned towards the
  // viewer, in order, into list, which has room for n + 16 (it may be
  // written past the last number kept); returns how many. None (nullptr)
  // on paths without a gather, where the plain loop is as quick.
  int (*visible_faces)(const FACE* faces, int n, const PUNKT2D* screen, uint16_t* list);
  // rank[i] = how many of keys[0..RANK_GROUP*groups) are less than keys[i],
  // i < n.
  void (*ranks_of)(const float* keys, int n, int groups, uint16_t* rank);
  // Draws the triangles in order into the frame, as GOURAUDSHADE on each in
  // turn draws them; `work` holds the spans of 8 triangles at a time (16 on the AVX-512 path).
  void (*draw_triangles)(const Triangles& triangles, uint8_t* frame, Spans& work);
  // set_up_spans and fill_spans.
  void (*set_up_spans)(const Edge& a, const Edge& b, uint32_t t0, int16_t row, uint32_t rows, Spans& s);
  void (*fill_spans)(uint8_t* frame, const Spans& s);
};

// The kernels of a path, nullptr for Path::Plain (and for a path this
// build lacks).
const Kernels* kernels_for(Path path);

namespace wide {
extern const Kernels KERNELS;
}
namespace avx2 {
extern const Kernels KERNELS;
}
namespace avx512 {
extern const Kernels KERNELS;
// The kernels in double in 64-byte vectors (avx512_double.cpp).
unsigned rounded_colours_zmm(const PUNKT3D* points, const PUNKT3D* normals, const float (&light)[3],
                             int32_t (&rounded)[VERTEX_LANES]);
unsigned project_eight_zmm(const CameraBasis& camera, const PUNKT3D* src, PUNKT2D* dst);
int turn_three_zmm(PUNKT3D* points, int n, const double (&c)[3], const double (&s)[3], uint16_t* unsure);
// WIDOCZNOSC with gathers, and the ranks with masked adds (avx512_faces.cpp).
int visible_faces_intrinsics(const FACE* faces, int n, const PUNKT2D* screen, uint16_t* list);
void ranks_of_intrinsics(const float* keys, int n, int groups, uint16_t* rank);
}

}  // namespace velmic
