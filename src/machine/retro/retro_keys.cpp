/*
 * Turns a frontend key code into a USB usage by binary search in a constant table, and a code with
 * modifier bits into a key press. The press lookup goes through the usage lookup first, so both
 * reject the same unknown codes, and the usage then goes on to the shared PC key table. The search
 * needs rows in ascending code order, which a compile-time check enforces. Nothing here changes at
 * run time, so calls may come in any order.
 */
#include "machine/retro/retro_keys.h"

#include <libretro.h>

#include <algorithm>
#include <array>

#include "machine/keys/pc_keys.h"

namespace velmic {

namespace {

// One row of the table. The code is the search key and must be unique, but a usage may repeat:
// left Meta and left Super both give 227, Pause and Break both give 72. A usage therefore cannot
// be turned back into a single code.
struct RetroKey {
  unsigned code;   // retro_key
  // Needs more than 8 bits: the row for RETROK_MODE holds 257.
  uint16_t usage;  // USB HID keyboard usage
};

// Every key RetroArch names that the PC key table knows by its usage, in
// the order of retro_key. Keys a PC keyboard never had (F13..F15, Help,
// Compose, the keypad's =) keep their USB usage: the BIOS types 00h for them,
// as for any key the table lacks.
constexpr std::array RETRO_KEYS{
    RetroKey{RETROK_BACKSPACE, 42}, RetroKey{RETROK_TAB, 43}, RetroKey{RETROK_CLEAR, 156},
    RetroKey{RETROK_RETURN, 40}, RetroKey{RETROK_PAUSE, 72}, RetroKey{RETROK_ESCAPE, 41},
    RetroKey{RETROK_SPACE, 44}, RetroKey{RETROK_QUOTE, 52}, RetroKey{RETROK_COMMA, 54},
    RetroKey{RETROK_MINUS, 45}, RetroKey{RETROK_PERIOD, 55}, RetroKey{RETROK_SLASH, 56},
    RetroKey{RETROK_0, 39}, RetroKey{RETROK_1, 30}, RetroKey{RETROK_2, 31}, RetroKey{RETROK_3, 32},
    RetroKey{RETROK_4, 33}, RetroKey{RETROK_5, 34}, RetroKey{RETROK_6, 35}, RetroKey{RETROK_7, 36},
    RetroKey{RETROK_8, 37}, RetroKey{RETROK_9, 38},
    RetroKey{RETROK_SEMICOLON, 51}, RetroKey{RETROK_EQUALS, 46},
    RetroKey{RETROK_LEFTBRACKET, 47}, RetroKey{RETROK_BACKSLASH, 49}, RetroKey{RETROK_RIGHTBRACKET, 48},
    RetroKey{RETROK_BACKQUOTE, 53},
    RetroKey{RETROK_a, 4}, RetroKey{RETROK_b, 5}, RetroKey{RETROK_c, 6}, RetroKey{RETROK_d, 7},
    RetroKey{RETROK_e, 8}, RetroKey{RETROK_f, 9}, RetroKey{RETROK_g, 10}, RetroKey{RETROK_h, 11},
    RetroKey{RETROK_i, 12}, RetroKey{RETROK_j, 13}, RetroKey{RETROK_k, 14}, RetroKey{RETROK_l, 15},
    RetroKey{RETROK_m, 16}, RetroKey{RETROK_n, 17}, RetroKey{RETROK_o, 18}, RetroKey{RETROK_p, 19},
    RetroKey{RETROK_q, 20}, RetroKey{RETROK_r, 21}, RetroKey{RETROK_s, 22}, RetroKey{RETROK_t, 23},
    RetroKey{RETROK_u, 24}, RetroKey{RETROK_v, 25}, RetroKey{RETROK_w, 26}, RetroKey{RETROK_x, 27},
    RetroKey{RETROK_y, 28}, RetroKey{RETROK_z, 29},
    RetroKey{RETROK_DELETE, 76},
    RetroKey{RETROK_KP0, 98}, RetroKey{RETROK_KP1, 89}, RetroKey{RETROK_KP2, 90}, RetroKey{RETROK_KP3, 91},
    RetroKey{RETROK_KP4, 92}, RetroKey{RETROK_KP5, 93}, RetroKey{RETROK_KP6, 94}, RetroKey{RETROK_KP7, 95},
    RetroKey{RETROK_KP8, 96}, RetroKey{RETROK_KP9, 97}, RetroKey{RETROK_KP_PERIOD, 99},
    RetroKey{RETROK_KP_DIVIDE, 84}, RetroKey{RETROK_KP_MULTIPLY, 85}, RetroKey{RETROK_KP_MINUS, 86},
    RetroKey{RETROK_KP_PLUS, 87}, RetroKey{RETROK_KP_ENTER, 88}, RetroKey{RETROK_KP_EQUALS, 103},
    RetroKey{RETROK_UP, 82}, RetroKey{RETROK_DOWN, 81}, RetroKey{RETROK_RIGHT, 79}, RetroKey{RETROK_LEFT, 80},
    RetroKey{RETROK_INSERT, 73}, RetroKey{RETROK_HOME, 74}, RetroKey{RETROK_END, 77},
    RetroKey{RETROK_PAGEUP, 75}, RetroKey{RETROK_PAGEDOWN, 78},
    RetroKey{RETROK_F1, 58}, RetroKey{RETROK_F2, 59}, RetroKey{RETROK_F3, 60}, RetroKey{RETROK_F4, 61},
    RetroKey{RETROK_F5, 62}, RetroKey{RETROK_F6, 63}, RetroKey{RETROK_F7, 64}, RetroKey{RETROK_F8, 65},
    RetroKey{RETROK_F9, 66}, RetroKey{RETROK_F10, 67}, RetroKey{RETROK_F11, 68}, RetroKey{RETROK_F12, 69},
    RetroKey{RETROK_F13, 104}, RetroKey{RETROK_F14, 105}, RetroKey{RETROK_F15, 106},
    RetroKey{RETROK_NUMLOCK, 83}, RetroKey{RETROK_CAPSLOCK, 57}, RetroKey{RETROK_SCROLLOCK, 71},
    RetroKey{RETROK_RSHIFT, 229}, RetroKey{RETROK_LSHIFT, 225}, RetroKey{RETROK_RCTRL, 228},
    RetroKey{RETROK_LCTRL, 224}, RetroKey{RETROK_RALT, 230}, RetroKey{RETROK_LALT, 226},
    RetroKey{RETROK_RMETA, 231}, RetroKey{RETROK_LMETA, 227}, RetroKey{RETROK_LSUPER, 227},
    RetroKey{RETROK_RSUPER, 231}, RetroKey{RETROK_MODE, 257}, RetroKey{RETROK_COMPOSE, 101},
    RetroKey{RETROK_HELP, 117}, RetroKey{RETROK_PRINT, 70}, RetroKey{RETROK_SYSREQ, 154},
    RetroKey{RETROK_BREAK, 72}, RetroKey{RETROK_MENU, 101}, RetroKey{RETROK_OEM_102, 100},
};

// Compares each row with the one before it. The test is >=, so a repeated code fails as well as a
// descending one. Starting at 1 keeps i - 1 inside the table.
constexpr bool in_code_order() {
  for (size_t i = 1; i < RETRO_KEYS.size(); ++i)
    if (RETRO_KEYS[i - 1].code >= RETRO_KEYS[i].code) return false;
  return true;
}
// A row added out of place stops the build here; otherwise the binary search could miss keys that
// are in the table.
static_assert(in_code_order(), "the table is searched by halves");

}  // namespace

std::optional<uint16_t> usage_of_retro_key(unsigned keycode) {
  // Finds the first row whose code is not below keycode. RETROK_b (98) stops at its own row and
  // gives usage 5; RETROK_POWER (320) has no row and stops at the next higher one, RETROK_OEM_102.
  const auto it = std::lower_bound(RETRO_KEYS.begin(), RETRO_KEYS.end(), keycode,
                                   [](const RetroKey& k, unsigned code) { return k.code < code; });
  // The end test comes first because a code above the last row leaves no row to read. The
  // comparison then rejects a code that fell in a gap between two rows.
  if (it == RETRO_KEYS.end() || it->code != keycode) return std::nullopt;
  return it->usage;
}

std::optional<KeyPress> press_of_retro_key(unsigned keycode, uint16_t modifiers) {
  const std::optional<uint16_t> usage = usage_of_retro_key(keycode);
  if (!usage) return std::nullopt;
  // Each mask test becomes a plain bool, and other modifier bits, such as the lock keys, are
  // dropped. RETROK_a with Shift and Ctrl held calls press_of_usage(4, true, true, false).
  return press_of_usage(*usage, (modifiers & RETROKMOD_SHIFT) != 0, (modifiers & RETROKMOD_CTRL) != 0,
                        (modifiers & RETROKMOD_ALT) != 0);
}

}  // namespace velmic
