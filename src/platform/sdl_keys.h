// SDL's keys as the PC keyboard's, for the BIOS keystroke table.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include "platform/bios_keys.h"

namespace velmic {

// The PC key at the place of `key`, nothing held: its set-1 scan code and
// whether it is an E0h key. Shift, Ctrl, Alt and the lock keys are keys
// too (the table gives them no keystroke); so are the Windows keys. Keys
// the PC keyboard lacks are 00h, the code of characters typed on the keypad
// with Alt: they are keystrokes all the same.
KeyPress pc_key(SDL_Scancode key);

// A press of `key` with the shift keys of `held` (SDL's modifier state).
KeyPress key_press(SDL_Scancode key, Uint16 held);

}  // namespace velmic
