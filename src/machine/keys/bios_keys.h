// What the BIOS keystroke check (INT 16h function 01h) reports for a press.
//
// Every backend describes a press the same way, as the PC keyboard's key and
// the shift keys held with it, and this one table turns it into the scan code
// the program sees, so that the window, the terminal and the page agree.
#pragma once

#include <cstdint>
#include <optional>

namespace velmic {

struct KeyPress {
  uint8_t scan = 0;       // the key's set-1 make code without the E0h prefix; 00h for keys the PC lacked
  // An E0h key: the grey arrows and Insert..Page Down, keypad Enter and /,
  // right Ctrl and Alt, Print Screen; also Pause, the one E1h key (E1h 1Dh 45h).
  bool extended = false;
  bool shift = false, ctrl = false, alt = false;  // held with it
};

// The scan code the BIOS hands the program for the press, or nothing when
// it passes nothing on for it.
std::optional<uint8_t> bios_keystroke(const KeyPress& press);

}  // namespace velmic
