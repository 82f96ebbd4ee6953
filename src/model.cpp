// The built-in model: a sphere of radius 0.5, nine rings of 15 vertices and
// two poles, 270 faces, and a normal per vertex.
#include "velmic.h"

namespace velmic {

#include "model_data.inc"

// Each vertex number becomes the byte position of the vertex's PUNKT2D
// entry (8 bytes each), as a 16-bit word.
void VelmicProgram::PRZELICZPOLACZENIA() {
  for (FACE& f : LACZ) {
    f.a = static_cast<uint16_t>(f.a * 8u);
    f.b = static_cast<uint16_t>(f.b * 8u);
    f.c = static_cast<uint16_t>(f.c * 8u);
  }
}

}  // namespace velmic
