// RetroArch's keyboard, as the PC keyboard's keys.
//
// The frontend names a key by its retro_key code (SDL 1.2's key symbols: a
// letter is its lower-case character, the keypad has codes of its own). The
// table beside this (retro_keys.cpp) gives each the USB usage of the same
// physical key, so that the key goes through the one PC key table and the
// BIOS table as the window's do.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/keys/bios_keys.h"

namespace velmic {

// The USB usage of the key RetroArch calls `keycode`; nothing for a code the
// table does not know (RetroArch's own keys: Power, Undo, Euro and the like).
std::optional<uint16_t> usage_of_retro_key(unsigned keycode);

// The press of that key with the shift keys `modifiers` (RETROKMOD_*) says
// are held; nothing for a code the table does not know.
std::optional<KeyPress> press_of_retro_key(unsigned keycode, uint16_t modifiers);

}  // namespace velmic
