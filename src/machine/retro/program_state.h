// The program's state at a retrace, as bytes: what a save state holds of
// the program.
//
// At a retrace wait the program is always at the same point of its loop, so
// its data is all there is to it: the angles and the light, the counters,
// the frame drawn and not yet copied, the working tables and the modules'
// registers. Everything is public data of the program object, read and
// written here from outside: the frame loop knows nothing of it.
//
// Left out, because they are the same at every retrace of every run: the
// faces' references (LACZ, converted once at start-up), ILEWIDAC (counted
// down to 0 by the drawing pass), the tick vector kept for the exit, and the
// caches and the references behind the modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "velmic.h"

namespace velmic {

// The bytes save_program() writes (the same for every program).
size_t program_state_size(VelmicProgram& program);

// Writes the state into `out` (program_state_size() bytes).
void save_program(VelmicProgram& program, std::span<uint8_t> out);

// Loads a state save_program() wrote. The whole frame is then copied at the
// next retrace, since the screen memory behind it is not part of the state.
void load_program(VelmicProgram& program, std::span<const uint8_t> in);

}  // namespace velmic
