// Depth sort and the drawing pass, far to near, then the light's marker.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "velmic.h"

namespace velmic {

using fpu::ext;

static int vertex_of(uint16_t reference) { return reference / 8; }

void VelmicProgram::SUMUJZETY() {
  for (int k = 0; k < ILEWIDAC; ++k) {
    const uint16_t f = TABLICAWIDOCZNOSCI[k];
    const float za = TABLICAPUNKTOW3D[vertex_of(LACZ[f].a)].z;
    const float zb = TABLICAPUNKTOW3D[vertex_of(LACZ[f].b)].z;
    const float zc = TABLICAPUNKTOW3D[vertex_of(LACZ[f].c)].z;
    // In software the extended sum costs far more than a double one that
    // is sure to round the same (fpu::sum3_in_double); the x87 is faster.
    float key;
    if (!(fpu::SOFT && fpu::sum3_in_double(za, zb, zc, key))) key = fpu::store32((ext(za) + ext(zb)) + ext(zc));
    qsort.ZBUFFOR[k] = ZREKORD{key, f};
  }
}

void VelmicProgram::SORTOWANIE() {
  if (ILEWIDAC > 0) {
    SUMUJZETY();
    if (ILEWIDAC > 1) qsort.SORT(ILEWIDAC);
    PRZYGOTUJRYSOWANIE();
  }
  mark_light();
  RASTER();
  NAEKRAN();
}

// The rows the drawing pass may write, from the rows of every point (the
// faces' corners are among them). A triangle whose corners' rows are all on
// screen sorts them to Y1 <= Y2 <= Y3 with no 16-bit wrap: its upper part
// draws rows Y1 + 1 .. Y2 - 1 and its lower part Y2 .. Y3 - 1, so it writes
// no row outside lowest..highest - 1. Any point off the screen's rows (or
// behind the eye) may wrap: then any row may be written.
void VelmicProgram::widen_written_by_faces() {
  int32_t lowest = INT32_MAX, highest = INT32_MIN;
  for (const PUNKT2D& p : TABLICAPUNKTOW2D) {
    lowest = std::min(lowest, p.y);
    highest = std::max(highest, p.y);
  }
  if (lowest < 0 || highest >= SCREEN_H) return wrote_anywhere();
  wrote_rows(lowest, highest);
}

// From the largest key down; nearer faces paint over. Counts ILEWIDAC
// (at least 1) down to 0.
void VelmicProgram::PRZYGOTUJRYSOWANIE() {
  widen_written_by_faces();
  Triangles triangles;
  do {  // PRZYGOTUJPETLA
    const FACE& face = LACZ[qsort.ZBUFFOR[ILEWIDAC - 1].face];
    const int a = vertex_of(face.a), b = vertex_of(face.b), c = vertex_of(face.c);
    const int n = triangles.count++;
    triangles.X1[n] = TABLICAPUNKTOW2D[a].x;
    triangles.Y1[n] = TABLICAPUNKTOW2D[a].y;
    triangles.K1[n] = TABLICAKOLOROW[a];
    triangles.X2[n] = TABLICAPUNKTOW2D[b].x;
    triangles.Y2[n] = TABLICAPUNKTOW2D[b].y;
    triangles.K2[n] = TABLICAKOLOROW[b];
    triangles.X3[n] = TABLICAPUNKTOW2D[c].x;
    triangles.Y3[n] = TABLICAPUNKTOW2D[c].y;
    triangles.K3[n] = TABLICAKOLOROW[c];
  } while (--ILEWIDAC > 0);
  gouraud.draw_all(triangles);
}

// The light projected in place: LX and LY then hold its screen position's
// bits. One pixel of colour 255, on top of everything, when it is on screen.
// In software, CAMERA as project_all gives it, in double where that is sure:
// far cheaper there.
void VelmicProgram::mark_light() {
  PUNKT2D screen{};
  const PUNKT3D light{LX, LY, LZ};
  if (fpu::SOFT)
    kamera.project_all(&light, &screen, 1);
  else
    kamera.CAMERA(light, screen);
  LX = std::bit_cast<float>(screen.x);
  LY = std::bit_cast<float>(screen.y);
  if (screen.x == BEHIND_EYE && screen.y == BEHIND_EYE) return;
  const int32_t x = kamera.XX, y = kamera.YY;
  if (x < 0 || x > 319 || y < 0 || y > 199) return;
  BUFOR[y * 320 + x] = 255;
  wrote_rows(y, y + 1);
}

}  // namespace velmic
