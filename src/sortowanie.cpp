// Depth sort and drawing pass. (The sort and the drawing are still to come;
// the frame is presented as cleared.)
#include "velmic.h"

namespace velmic {

void VelmicProgram::SUMUJZETY() {}

void VelmicProgram::SORTOWANIE() {
  RASTER();
  NAEKRAN();
}

}  // namespace velmic
