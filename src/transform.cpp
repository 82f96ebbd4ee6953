// Transform and projection of the model. (Still to come.)
#include "velmic.h"

namespace velmic {

void VelmicProgram::OBIEKTTRANSFER() {}
void VelmicProgram::OBROTY() {}
void VelmicProgram::OBSERWATOR() {}

}  // namespace velmic
