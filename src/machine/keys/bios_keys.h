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

// Pause (without Ctrl, which makes it Break) types nothing: the keyboard
// interrupt holds the whole machine there, the timer still ticking, until
// the next key.
bool bios_holds(const KeyPress& press);

// What the BIOS does with a press while it holds the machine. Most keys end
// the hold and are swallowed (Ctrl+Break among them: it types no Break
// then). The shift keys, the lock keys without Ctrl, SysReq and Pause
// itself leave the hold as it is, and so does Num Lock with Ctrl, the older
// keyboard's Pause. Insert without Ctrl or Alt toggles its state and is
// typed as ever, and the hold goes on.
enum class WhileHeld { Kept, Ended, Typed };
WhileHeld bios_while_held(const KeyPress& press);

}  // namespace velmic
