// The browser's keys (KeyboardEvent.code) as the PC keyboard's.
//
// KeyboardEvent.code names the physical key whatever the layout or Num Lock
// say, like a scan code, so "Numpad4" is the keypad's 4 (Left) in both Num
// Lock states. Each key carries its USB HID usage too, which is SDL's
// scancode number, so the window's table can be checked against this one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/bios_keys.h"

namespace velmic {

struct DomKey {
  std::string_view code;  // KeyboardEvent.code
  uint16_t usage;         // USB HID keyboard usage (SDL_Scancode)
  uint8_t scan;           // set-1 make code without E0h; 00h where the PC had no such key
  bool extended;          // E0h (E1h for Pause) before the make code
};

// Every key the table knows.
std::span<const DomKey> dom_keys();

// The press of the key `code` with the given shift keys held; whether it
// types anything is the BIOS table's to say (Shift alone does not). A code
// the table does not know is a key the PC lacked (00h). Nothing for Fn,
// which the keyboard keeps to itself.
std::optional<KeyPress> press_of_dom_code(std::string_view code, bool shift, bool ctrl, bool alt);

}  // namespace velmic
