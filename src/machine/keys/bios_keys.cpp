#include "machine/keys/bios_keys.h"

#include <array>

namespace velmic {

namespace {

// What the keystroke check hands the program for one key in each shift
// state, the standard (83/84-key) keystrokes of the IBM PC AT BIOS as its
// Technical Reference lists them (character codes table, and the
// "Keyboard Extended Functions" of the 101/102-key keyboard for the rest).
//
// NONE covers two cases that look the same to function 01h: combinations
// that give no keystroke on any keyboard (Ctrl+1, Ctrl+;), and those only
// the enhanced keyboard added (F11, F12, Ctrl+Up, Alt+Esc, Alt+Enter,
// Ctrl+Tab, Alt with the grey keys and the punctuation keys...). The BIOS
// stores the latter, but function 01h removes each such keystroke it meets
// and looks at the next (Ralf Brown's Interrupt List, INT 16h AH=01h), so
// for the program it was never typed.
constexpr int16_t NONE = -1;
constexpr int16_t OWN = -2;  // the key's own scan code

struct Row {
  int16_t normal, shift, ctrl, alt;
};

constexpr Row SAME_FOR_ALL{OWN, OWN, OWN, OWN};    // letters, the space bar
constexpr Row NO_KEYSTROKE{NONE, NONE, NONE, NONE};  // shift and lock keys
constexpr Row PLAIN_ONLY{OWN, OWN, NONE, NONE};     // ; ' ` , . / and most of the keypad

using Table = std::array<Row, 0x80>;

// Keys sent without the E0h prefix, by scan code.
constexpr Table plain_keys() {
  Table t{};
  for (Row& row : t) row = SAME_FOR_ALL;  // keys no table names keep their code
  t[0x01] = {OWN, OWN, OWN, NONE};        // Esc
  // The digit row: Ctrl gives only Ctrl+2 (NUL), Ctrl+6 (RS) and Ctrl+-
  // (US); Alt gives 78h..83h, Alt+- and Alt+= included.
  for (int key = 0x02; key <= 0x0D; ++key) t[key] = {OWN, OWN, NONE, static_cast<int16_t>(0x78 + key - 0x02)};
  t[0x03].ctrl = t[0x07].ctrl = t[0x0C].ctrl = OWN;
  t[0x0E] = {OWN, OWN, OWN, NONE};   // Backspace
  t[0x0F] = {OWN, OWN, NONE, NONE};  // Tab
  t[0x1A] = t[0x1B] = {OWN, OWN, OWN, NONE};  // [ ] (Ctrl: ESC, GS)
  t[0x1C] = {OWN, OWN, OWN, NONE};            // Enter (Ctrl: LF)
  t[0x1D] = t[0x2A] = t[0x36] = t[0x38] = t[0x3A] = t[0x45] = NO_KEYSTROKE;  // Ctrl, Shifts, Alt, Caps and Num Lock
  t[0x27] = t[0x28] = t[0x29] = PLAIN_ONLY;   // ; ' `
  t[0x2B] = {OWN, OWN, OWN, NONE};            // \ (Ctrl: FS)
  t[0x33] = t[0x34] = t[0x35] = PLAIN_ONLY;   // , . /
  t[0x37] = PLAIN_ONLY;                       // keypad *
  for (int f = 0; f < 10; ++f)                // F1..F10
    t[0x3B + f] = {OWN, static_cast<int16_t>(0x54 + f), static_cast<int16_t>(0x5E + f), static_cast<int16_t>(0x68 + f)};
  t[0x46] = {NONE, NONE, 0x00, NONE};  // Scroll Lock; Ctrl+Scroll Lock is Break, a 0000h keystroke
  // The keypad: its digits are the cursor keys with Num Lock off and the
  // same scan codes with it on. Ctrl gives six codes of its own; with Alt,
  // digits type a character code (nothing until Alt is let go).
  for (int key = 0x47; key <= 0x53; ++key) t[key] = PLAIN_ONLY;
  t[0x47].ctrl = 0x77;  // Home
  t[0x49].ctrl = 0x84;  // PgUp
  t[0x4B].ctrl = 0x73;  // Left
  t[0x4D].ctrl = 0x74;  // Right
  t[0x4F].ctrl = 0x75;  // End
  t[0x51].ctrl = 0x76;  // PgDn
  t[0x54] = NO_KEYSTROKE;  // SysReq
  t[0x56] = PLAIN_ONLY;    // the 102-key keyboard's extra key: no combination is older than it
  t[0x57] = t[0x58] = NO_KEYSTROKE;  // F11, F12: enhanced only, in every form
  return t;
}

// Keys sent with the E0h prefix: the grey keys report the codes of their
// keypad twins (the BIOS turns their E0h marker into 00h for this
// function), keypad Enter and / those of Enter and /.
constexpr Table extended_keys() {
  Table t{};
  for (Row& row : t) row = SAME_FOR_ALL;
  t[0x1C] = {OWN, OWN, OWN, NONE};  // keypad Enter
  t[0x1D] = t[0x38] = NO_KEYSTROKE;  // right Ctrl, right Alt
  t[0x35] = PLAIN_ONLY;              // keypad /
  t[0x37] = {OWN, NONE, 0x72, NONE};  // Print Screen (Ctrl: 72h; Shift prints, Alt is SysReq)
  t[0x45] = {NONE, NONE, 0x00, NONE};  // Pause (E1h 45h) holds the machine (bios_holds); Ctrl+Pause is Break
  for (int key = 0x47; key <= 0x53; ++key) t[key] = plain_keys()[key];  // the grey cursor keys, as the keypad's
  t[0x5B] = t[0x5C] = NO_KEYSTROKE;  // the Windows keys
  return t;
}

constexpr Table PLAIN = plain_keys();
constexpr Table EXTENDED = extended_keys();

}  // namespace

// The BIOS takes Alt before Ctrl before Shift when more are held.
std::optional<uint8_t> bios_keystroke(const KeyPress& press) {
  if (press.scan >= PLAIN.size()) return press.scan;  // no PC key: what it is, it stays
  const Row& row = (press.extended ? EXTENDED : PLAIN)[press.scan];
  const int16_t code = press.alt ? row.alt : press.ctrl ? row.ctrl : press.shift ? row.shift : row.normal;
  if (code == NONE) return std::nullopt;
  if (code == OWN) return press.scan;
  return static_cast<uint8_t>(code);
}

bool bios_holds(const KeyPress& press) { return press.extended && press.scan == 0x45 && !press.ctrl; }

// The keyboard interrupt's order: the shift keys and the lock keys are
// handled before it looks at the hold (Ctrl turns a lock key into an
// ordinary one), and Insert, once toggled, goes straight to the buffer.
WhileHeld bios_while_held(const KeyPress& press) {
  if (press.scan >= PLAIN.size()) return WhileHeld::Ended;
  const bool shift_key = press.scan == 0x1D || press.scan == 0x38 ||
                         (!press.extended && (press.scan == 0x2A || press.scan == 0x36));
  const bool sys_req = (!press.extended && press.scan == 0x54) || (press.extended && press.scan == 0x37 && press.alt);
  if (shift_key || sys_req || bios_holds(press)) return WhileHeld::Kept;
  const bool lock_key = !press.extended && (press.scan == 0x3A || press.scan == 0x45 || press.scan == 0x46);
  if (lock_key) return press.ctrl && press.scan != 0x45 ? WhileHeld::Ended : WhileHeld::Kept;
  if (press.scan == 0x52 && !press.ctrl && !press.alt) return WhileHeld::Typed;
  return WhileHeld::Ended;
}

}  // namespace velmic
