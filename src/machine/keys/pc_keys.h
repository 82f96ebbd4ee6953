// The PC keyboard's keys as today's keyboards name them.
//
// Each key of the table has its USB HID keyboard usage (which is also SDL's
// scancode number) and its KeyboardEvent.code (the browser's name), so the
// window and the page both take their keys from this one table. Both name
// the physical key whatever the layout or Num Lock say, like a scan code:
// usage 92 and "Numpad4" are the keypad's 4 (Left) in both Num Lock states.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "machine/keys/bios_keys.h"

namespace velmic {

struct PcKey {
  std::string_view code;  // KeyboardEvent.code; empty for a key the browser has no name of its own for
  uint16_t usage;         // USB HID keyboard usage (SDL_Scancode); above 255 for SDL's own keys
  uint8_t scan;           // set-1 make code without E0h; 00h where the PC had no such key
  bool extended;          // E0h (E1h for Pause) before the make code
};

// Every key the table knows.
std::span<const PcKey> pc_keys();

// The PC key at USB usage `usage`, nothing held. A usage the table does not
// know is a key the PC lacked (00h, the code of characters typed on the
// keypad with Alt): a keystroke all the same.
KeyPress press_of_usage(uint16_t usage, bool shift, bool ctrl, bool alt);

// The press of the key the browser calls `code`; a code the table does not
// know is a key the PC lacked (00h). Nothing for Fn, which the keyboard
// keeps to itself.
std::optional<KeyPress> press_of_dom_code(std::string_view code, bool shift, bool ctrl, bool alt);

}  // namespace velmic
