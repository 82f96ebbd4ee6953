// Vertex lighting and back-face culling.
#include <algorithm>
#include <bit>

#include "wide/kernels.h"
#include "velmic.h"

namespace velmic {

using fpu::ext;

// Face references hold byte positions of 8-byte entries (PRZELICZPOLACZENIA).
static int vertex_of(uint16_t reference) { return reference / 8; }

void VelmicProgram::KOLORY() {
  const Kernels* wide = light.wide;
  if (wide == nullptr) {
    for (int v = 0; v < VERTICES; ++v) TABLICAKOLOROW[v] = colour_of(v);
    return;
  }
  // With wide kernels, eight at a time in double precision where that is
  // sure to round the same, the last group filled up with copies of its
  // last vertex; any other vertex the extended way.
  const float at[3] = {LX, LY, LZ};
  for (int first = 0; first < VERTICES; first += VERTEX_LANES) {
    const int count = std::min(VERTEX_LANES, VERTICES - first);
    const PUNKT3D* points = &TABLICAPUNKTOW3D[first];
    const PUNKT3D* normals = &TABLICAWERSOROW[first];
    PUNKT3D last_points[VERTEX_LANES], last_normals[VERTEX_LANES];
    if (count < VERTEX_LANES) {
      for (int i = 0; i < VERTEX_LANES; ++i)
        last_points[i] = points[std::min(i, count - 1)], last_normals[i] = normals[std::min(i, count - 1)];
      points = last_points, normals = last_normals;
    }
    int32_t rounded[VERTEX_LANES];
    const unsigned sure = wide->rounded_colours(points, normals, at, rounded);
    for (int i = 0; i < count; ++i) TABLICAKOLOROW[first + i] = std::max(rounded[i], 0);
    // The few lanes left, by their bits: a test of every lane costs more.
    for (unsigned left = ~sure & ((1u << count) - 1); left != 0; left &= left - 1) {
      const int v = first + std::countr_zero(left);
      TABLICAKOLOROW[v] = colour_of(v);
    }
  }
  // LIGHT's inputs as the last vertex's LICZKOLOR leaves them: a float32
  // difference rounded once is the extended difference stored.
  const PUNKT3D& p = TABLICAPUNKTOW3D[VERTICES - 1];
  const PUNKT3D& normal = TABLICAWERSOROW[VERTICES - 1];
  light.SXP = LX - p.x, light.SYP = LY - p.y, light.SZP = LZ - p.z;
  light.NXP = normal.x, light.NYP = normal.y, light.NZP = normal.z;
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
  if (wide_ != nullptr && wide_->visible_faces != nullptr) {
    uint16_t list[FACES + 16];
    const int count = wide_->visible_faces(LACZ.data(), FACES, TABLICAPUNKTOW2D.data(), list);
    const int kept = std::min(count, FACES - ILEWIDAC);  // a full list takes no more
    std::copy_n(list, kept, TABLICAWIDOCZNOSCI.begin() + ILEWIDAC);
    ILEWIDAC = static_cast<uint16_t>(ILEWIDAC + kept);
    return;
  }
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
