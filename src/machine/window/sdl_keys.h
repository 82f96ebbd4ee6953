// SDL's keys as the PC keyboard's, for the BIOS keystroke table. SDL's
// scancodes are the USB usages of the one key table (machine/keys/pc_keys.h).
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include "machine/keys/bios_keys.h"

namespace velmic {

// A press of `key` with the shift keys of `held` (SDL's modifier state).
KeyPress key_press(SDL_Scancode key, Uint16 held);

}  // namespace velmic
