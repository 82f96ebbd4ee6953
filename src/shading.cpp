// Vertex lighting and back-face culling.
#include <algorithm>

#include "wide/kernels.h"
#include "velmic.h"

namespace velmic {

using fpu::ext;

// Face references hold byte positions of 8-byte entries (PRZELICZPOLACZENIA).
static int vertex_of(uint16_t reference) { return reference / 8; }

void VelmicProgram::KOLORY() {
  int v = 0;
  // With wide kernels, four at a time in double precision where that is
  // sure to round the same; any other vertex, and the last ones, the
  // extended way.
  if (const Kernels* wide = light.wide)
    for (; v + 4 <= VERTICES; v += 4) {
      float s[3][4], n[3][4];
      for (int i = 0; i < 4; ++i) {
        const PUNKT3D& p = TABLICAPUNKTOW3D[v + i];
        const PUNKT3D& normal = TABLICAWERSOROW[v + i];
        // A float32 difference rounded once is the extended difference stored.
        s[0][i] = LX - p.x, s[1][i] = LY - p.y, s[2][i] = LZ - p.z;
        n[0][i] = normal.x, n[1][i] = normal.y, n[2][i] = normal.z;
      }
      int32_t rounded[4];
      const unsigned sure = wide->rounded_colours(s, n, rounded);
      for (int i = 0; i < 4; ++i)
        TABLICAKOLOROW[v + i] = (sure >> i & 1) ? std::max(rounded[i], 0) : colour_of(v + i);
    }
  for (; v < VERTICES; ++v) TABLICAKOLOROW[v] = colour_of(v);
}

int32_t VelmicProgram::colour_of(int v) {
  const PUNKT3D& p = TABLICAPUNKTOW3D[v];
  const PUNKT3D& n = TABLICAWERSOROW[v];
  light.SXP = fpu::store32(ext(LX) - ext(p.x));
  light.SYP = fpu::store32(ext(LY) - ext(p.y));
  light.SZP = fpu::store32(ext(LZ) - ext(p.z));
  light.NXP = n.x;
  light.NYP = n.y;
  light.NZP = n.z;
  // A light on the vertex or a zero normal gives 0/0: NaN, converted to
  // the integer indefinite, which is negative and so becomes 0.
  const int32_t colour = fpu::to_int32(light.LICZKOLOR());
  return colour < 0 ? 0 : colour;
}

// Differences wrap to signed 16 bits; their products are exact in 32.
static int32_t diff16(int32_t a, int32_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
}

void VelmicProgram::WIDOCZNOSC() {
  for (int f = 0; f < FACES; ++f) {
    const PUNKT2D& a = TABLICAPUNKTOW2D[vertex_of(LACZ[f].a)];
    const PUNKT2D& b = TABLICAPUNKTOW2D[vertex_of(LACZ[f].b)];
    const PUNKT2D& c = TABLICAPUNKTOW2D[vertex_of(LACZ[f].c)];
    const int32_t A = diff16(a.x, b.x) * diff16(c.y, b.y);
    const int32_t B = diff16(b.x, c.x) * diff16(b.y, a.y);
    if (A < B) continue;  // FACENIEWIDOCZNY: clockwise on the screen
    TABLICAWIDOCZNOSCI[ILEWIDAC++] = static_cast<uint16_t>(f);
  }
}

}  // namespace velmic
