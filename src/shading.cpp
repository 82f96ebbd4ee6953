// Vertex lighting and back-face culling. (Still to come.)
#include "velmic.h"

namespace velmic {

void VelmicProgram::KOLORY() {}
void VelmicProgram::WIDOCZNOSC() {}

}  // namespace velmic
