// The one table of what the BIOS keystroke check reports, as every backend
// uses it.
#include <gtest/gtest.h>

#include <cstdio>

#include "machine/keys/bios_keys.h"

namespace velmic {
namespace {

constexpr KeyPress plain(uint8_t scan) { return {scan, false, false, false, false}; }
constexpr KeyPress grey(uint8_t scan) { return {scan, true, false, false, false}; }
constexpr KeyPress with_shift(KeyPress p) { return p.shift = true, p; }
constexpr KeyPress with_ctrl(KeyPress p) { return p.ctrl = true, p; }
constexpr KeyPress with_alt(KeyPress p) { return p.alt = true, p; }

std::string shown(const KeyPress& p) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%s%s%s%02Xh", p.shift ? "Shift+" : "", p.ctrl ? "Ctrl+" : "",
                p.alt ? "Alt+" : "", p.extended ? "E0 " : "", p.scan);
  return text;
}

constexpr std::optional<uint8_t> NOTHING = std::nullopt;

TEST(BiosKeystroke, StandardCodesOfEveryShiftState) {
  struct Case {
    KeyPress press;
    std::optional<uint8_t> code;
  };
  const Case cases[] = {
      // Plain keys keep their codes; the grey keys report their keypad twins'.
      {plain(0x01), 0x01}, {plain(0x1E), 0x1E}, {plain(0x39), 0x39}, {plain(0x44), 0x44},
      {plain(0x4B), 0x4B}, {plain(0x4D), 0x4D}, {plain(0x48), 0x48}, {plain(0x50), 0x50},
      {plain(0x4E), 0x4E}, {plain(0x4A), 0x4A}, {plain(0x4C), 0x4C}, {plain(0x37), 0x37},
      {grey(0x4B), 0x4B}, {grey(0x4D), 0x4D}, {grey(0x48), 0x48}, {grey(0x50), 0x50},
      {grey(0x47), 0x47}, {grey(0x53), 0x53}, {grey(0x1C), 0x1C}, {grey(0x35), 0x35},
      {grey(0x37), 0x37}, {grey(0x5D), 0x5D},
      // Keys the PC lacked, with anything held: they end the demo as before.
      {plain(0x00), 0x00}, {with_ctrl(plain(0x00)), 0x00}, {with_alt(plain(0x00)), 0x00}, {plain(0x73), 0x73},
      // Shift: the keypad and grey keys keep their codes, F1..F10 move.
      {with_shift(plain(0x4B)), 0x4B}, {with_shift(grey(0x48)), 0x48}, {with_shift(plain(0x4E)), 0x4E},
      {with_shift(plain(0x0F)), 0x0F}, {with_shift(plain(0x3B)), 0x54}, {with_shift(plain(0x44)), 0x5D},
      {with_shift(grey(0x37)), NOTHING},
      // Ctrl: the cursor keys that had a code of their own on the 84-key keyboard.
      {with_ctrl(plain(0x4B)), 0x73}, {with_ctrl(grey(0x4B)), 0x73}, {with_ctrl(grey(0x4D)), 0x74},
      {with_ctrl(plain(0x4D)), 0x74}, {with_ctrl(grey(0x47)), 0x77}, {with_ctrl(grey(0x4F)), 0x75},
      {with_ctrl(grey(0x49)), 0x84}, {with_ctrl(grey(0x51)), 0x76}, {with_ctrl(plain(0x51)), 0x76},
      {with_ctrl(plain(0x3B)), 0x5E}, {with_ctrl(plain(0x44)), 0x67}, {with_ctrl(plain(0x2E)), 0x2E},
      {with_ctrl(plain(0x03)), 0x03}, {with_ctrl(plain(0x07)), 0x07}, {with_ctrl(plain(0x0C)), 0x0C},
      {with_ctrl(plain(0x1C)), 0x1C}, {with_ctrl(grey(0x1C)), 0x1C}, {with_ctrl(plain(0x0E)), 0x0E},
      {with_ctrl(plain(0x01)), 0x01}, {with_ctrl(plain(0x39)), 0x39}, {with_ctrl(plain(0x2B)), 0x2B},
      {with_ctrl(grey(0x37)), 0x72}, {with_ctrl(grey(0x45)), 0x00}, {with_ctrl(plain(0x46)), 0x00},
      // Ctrl with keys that give nothing, or only on the enhanced keyboard.
      {with_ctrl(plain(0x48)), NOTHING}, {with_ctrl(grey(0x48)), NOTHING}, {with_ctrl(grey(0x50)), NOTHING},
      {with_ctrl(plain(0x50)), NOTHING}, {with_ctrl(plain(0x4E)), NOTHING}, {with_ctrl(plain(0x4A)), NOTHING},
      {with_ctrl(plain(0x4C)), NOTHING}, {with_ctrl(plain(0x37)), NOTHING}, {with_ctrl(grey(0x35)), NOTHING},
      {with_ctrl(grey(0x52)), NOTHING}, {with_ctrl(grey(0x53)), NOTHING}, {with_ctrl(plain(0x0F)), NOTHING},
      {with_ctrl(plain(0x02)), NOTHING}, {with_ctrl(plain(0x0D)), NOTHING}, {with_ctrl(plain(0x27)), NOTHING},
      {with_ctrl(plain(0x57)), NOTHING},
      // Alt: digits 78h..83h, letters their own, F1..F10 68h..71h.
      {with_alt(plain(0x02)), 0x78}, {with_alt(plain(0x0B)), 0x81}, {with_alt(plain(0x0C)), 0x82},
      {with_alt(plain(0x0D)), 0x83}, {with_alt(plain(0x10)), 0x10}, {with_alt(plain(0x32)), 0x32},
      {with_alt(plain(0x3B)), 0x68}, {with_alt(plain(0x44)), 0x71}, {with_alt(plain(0x39)), 0x39},
      // Alt with the grey keys, the keypad, Esc, Enter, Backspace, Tab, punctuation: nothing.
      {with_alt(grey(0x4B)), NOTHING}, {with_alt(grey(0x4D)), NOTHING}, {with_alt(grey(0x48)), NOTHING},
      {with_alt(grey(0x50)), NOTHING}, {with_alt(grey(0x47)), NOTHING}, {with_alt(grey(0x1C)), NOTHING},
      {with_alt(plain(0x4B)), NOTHING}, {with_alt(plain(0x4E)), NOTHING}, {with_alt(plain(0x4A)), NOTHING},
      {with_alt(plain(0x01)), NOTHING}, {with_alt(plain(0x1C)), NOTHING}, {with_alt(plain(0x0E)), NOTHING},
      {with_alt(plain(0x0F)), NOTHING}, {with_alt(plain(0x1A)), NOTHING}, {with_alt(plain(0x27)), NOTHING},
      {with_alt(plain(0x2B)), NOTHING}, {with_alt(plain(0x35)), NOTHING}, {with_alt(grey(0x37)), NOTHING},
      // The 102-key keyboard's extra key (56h) only plain or with Shift; SysReq never.
      {plain(0x56), 0x56}, {with_shift(plain(0x56)), 0x56}, {with_ctrl(plain(0x56)), NOTHING},
      {with_alt(plain(0x56)), NOTHING}, {plain(0x54), NOTHING}, {with_shift(plain(0x54)), NOTHING},
      {with_ctrl(plain(0x54)), NOTHING}, {with_alt(plain(0x54)), NOTHING},
      // Alt before Ctrl before Shift.
      {with_ctrl(with_alt(plain(0x1E))), 0x1E}, {with_ctrl(with_alt(plain(0x02))), 0x78},
      {with_shift(with_ctrl(plain(0x3B))), 0x5E}, {with_shift(with_alt(plain(0x3B))), 0x68},
      {with_ctrl(with_alt(grey(0x4B))), NOTHING}, {with_shift(with_ctrl(grey(0x4B))), 0x73},
  };
  for (const Case& c : cases) EXPECT_EQ(bios_keystroke(c.press), c.code) << shown(c.press);
}

// F11 and F12 are the window's own keys, and Pause holds the machine: the
// program sees none of them in any form, except Ctrl+Pause, which is Break.
TEST(BiosKeystroke, F11F12AndPauseTypeNothingInAnyForm) {
  for (int held = 0; held < 8; ++held) {
    auto with_held = [&](KeyPress p) {
      p.shift = (held & 1) != 0, p.ctrl = (held & 2) != 0, p.alt = (held & 4) != 0;
      return p;
    };
    for (const KeyPress key : {with_held(plain(0x57)), with_held(plain(0x58))}) {
      EXPECT_EQ(bios_keystroke(key), NOTHING) << shown(key);
      EXPECT_FALSE(bios_holds(key)) << shown(key);
    }
    const KeyPress pause = with_held(grey(0x45));
    const bool is_break = pause.ctrl && !pause.alt;
    EXPECT_EQ(bios_keystroke(pause), is_break ? std::optional<uint8_t>(0x00) : NOTHING) << shown(pause);
    EXPECT_EQ(bios_holds(pause), !pause.ctrl) << shown(pause);
  }
}

// While held, what the keyboard interrupt does with each key.
TEST(BiosKeystroke, WhileHeldMostKeysEndTheHoldAndTypeNothing) {
  struct Case {
    KeyPress press;
    WhileHeld does;
  };
  const Case cases[] = {
      {plain(0x4B), WhileHeld::Ended}, {grey(0x48), WhileHeld::Ended}, {plain(0x1E), WhileHeld::Ended},
      {plain(0x01), WhileHeld::Ended}, {plain(0x57), WhileHeld::Ended}, {grey(0x37), WhileHeld::Ended},
      {with_alt(plain(0x1E)), WhileHeld::Ended}, {plain(0x00), WhileHeld::Ended}, {grey(0x5B), WhileHeld::Ended},
      // The shift keys, SysReq (and Alt+Print Screen, which sends it), Pause again.
      {plain(0x1D), WhileHeld::Kept}, {plain(0x2A), WhileHeld::Kept}, {plain(0x36), WhileHeld::Kept},
      {plain(0x38), WhileHeld::Kept}, {grey(0x1D), WhileHeld::Kept}, {grey(0x38), WhileHeld::Kept},
      {plain(0x54), WhileHeld::Kept}, {with_alt(grey(0x37)), WhileHeld::Kept}, {grey(0x45), WhileHeld::Kept},
      {with_shift(grey(0x45)), WhileHeld::Kept},
      // The lock keys toggle; with Ctrl they are ordinary keys, but Num Lock
      // cannot end the hold (Ctrl+Num Lock was the older keyboard's Pause).
      {plain(0x3A), WhileHeld::Kept}, {plain(0x45), WhileHeld::Kept}, {plain(0x46), WhileHeld::Kept},
      {with_ctrl(plain(0x3A)), WhileHeld::Ended}, {with_ctrl(plain(0x45)), WhileHeld::Kept},
      {with_ctrl(plain(0x46)), WhileHeld::Ended}, {with_ctrl(grey(0x45)), WhileHeld::Ended},
      // Insert toggles and is typed, and the hold goes on; with Ctrl or Alt it ends it.
      {plain(0x52), WhileHeld::Typed}, {grey(0x52), WhileHeld::Typed}, {with_shift(grey(0x52)), WhileHeld::Typed},
      {with_ctrl(grey(0x52)), WhileHeld::Ended}, {with_alt(plain(0x52)), WhileHeld::Ended},
  };
  for (const Case& c : cases) EXPECT_EQ(bios_while_held(c.press), c.does) << shown(c.press);
}

TEST(BiosKeystroke, ShiftAndLockKeysTypeNothingWhateverIsHeld) {
  const KeyPress keys[] = {plain(0x1D), plain(0x2A), plain(0x36), plain(0x38), plain(0x3A), plain(0x45),
                           plain(0x46), grey(0x1D),  grey(0x38),  grey(0x5B),  grey(0x5C)};
  for (KeyPress key : keys) {
    EXPECT_EQ(bios_keystroke(key), NOTHING) << shown(key);
    EXPECT_EQ(bios_keystroke(with_shift(key)), NOTHING) << shown(key);
    EXPECT_EQ(bios_keystroke(with_alt(key)), NOTHING) << shown(key);
    if (key.scan != 0x46) {
      EXPECT_EQ(bios_keystroke(with_ctrl(key)), NOTHING) << shown(key);
    }
  }
}

// The six control codes come only from their own keys (the arrows, grey or
// on the keypad, and keypad + and -), alone or with Shift: no combination
// turns another key into one of them, and Ctrl or Alt never lets one through.
TEST(BiosKeystroke, OnlyPlainOrShiftedControlKeysGiveControlCodes) {
  const auto control = [](std::optional<uint8_t> code) {
    return code && (*code == 0x4B || *code == 0x4D || *code == 0x48 || *code == 0x50 || *code == 0x4E || *code == 0x4A);
  };
  for (int scan = 0; scan < 256; ++scan)
    for (int extended = 0; extended < 2; ++extended)
      for (int held = 0; held < 8; ++held) {
        const KeyPress press{static_cast<uint8_t>(scan), extended == 1, (held & 1) != 0, (held & 2) != 0,
                             (held & 4) != 0};
        const bool may = control(static_cast<uint8_t>(scan)) && !press.ctrl && !press.alt;
        EXPECT_EQ(control(bios_keystroke(press)), may) << shown(press);
      }
}

}  // namespace
}  // namespace velmic
