// SDL's keys as the PC keyboard's BIOS scan codes.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

namespace velmic {

// The scan code the BIOS buffered for a press of `key`, or nothing for keys
// that buffer nothing on the PC: Shift, Ctrl, Alt, the Windows keys and the
// lock keys. Extended keys lose their E0h prefix, as the BIOS reports them
// (the grey arrows share the keypad's codes). Keys the PC keyboard lacks
// report 00h, the code of characters typed on the keypad with Alt: they are
// keystrokes all the same.
std::optional<uint8_t> bios_scan_code(SDL_Scancode key);

}  // namespace velmic
