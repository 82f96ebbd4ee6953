// The built-in model. (The sphere's tables are still to come; until then the
// model is empty and nothing is drawn.)
#include "velmic.h"

namespace velmic {

const std::array<PUNKT3D, VERTICES> OBIEKT{};
const std::array<FACE, FACES> LACZ_MODEL{};
const std::array<PUNKT3D, VERTICES> WERSOR{};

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
