// The window's keys: SDL's scancodes as the PC keys they are, and SDL's
// modifier state as the shift keys held with them.
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>

#include "machine/keys/bios_keys.h"
#include "machine/window/sdl_keys.h"
#include "machine/window/sdl_window.h"

namespace velmic {
namespace {

TEST(WindowKeys, PcScanCodes) {
  struct Case {
    SDL_Scancode key;
    uint8_t scan;
    bool extended;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01, false},   {SDL_SCANCODE_1, 0x02, false},        {SDL_SCANCODE_0, 0x0B, false},
      {SDL_SCANCODE_BACKSPACE, 0x0E, false}, {SDL_SCANCODE_TAB, 0x0F, false},     {SDL_SCANCODE_Q, 0x10, false},
      {SDL_SCANCODE_P, 0x19, false},        {SDL_SCANCODE_RETURN, 0x1C, false},   {SDL_SCANCODE_KP_ENTER, 0x1C, true},
      {SDL_SCANCODE_A, 0x1E, false},        {SDL_SCANCODE_L, 0x26, false},        {SDL_SCANCODE_Z, 0x2C, false},
      {SDL_SCANCODE_M, 0x32, false},        {SDL_SCANCODE_SLASH, 0x35, false},    {SDL_SCANCODE_KP_DIVIDE, 0x35, true},
      {SDL_SCANCODE_SPACE, 0x39, false},    {SDL_SCANCODE_F1, 0x3B, false},       {SDL_SCANCODE_F10, 0x44, false},
      {SDL_SCANCODE_F11, 0x57, false},      {SDL_SCANCODE_F12, 0x58, false},      {SDL_SCANCODE_HOME, 0x47, true},
      {SDL_SCANCODE_KP_7, 0x47, false},     {SDL_SCANCODE_KP_5, 0x4C, false},     {SDL_SCANCODE_PAGEDOWN, 0x51, true},
      {SDL_SCANCODE_DELETE, 0x53, true},    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false}, {SDL_SCANCODE_PRINTSCREEN, 0x37, true},
      {SDL_SCANCODE_LEFT, 0x4B, true},      {SDL_SCANCODE_RIGHT, 0x4D, true},     {SDL_SCANCODE_UP, 0x48, true},
      {SDL_SCANCODE_DOWN, 0x50, true},      {SDL_SCANCODE_KP_4, 0x4B, false},     {SDL_SCANCODE_KP_6, 0x4D, false},
      {SDL_SCANCODE_KP_8, 0x48, false},     {SDL_SCANCODE_KP_2, 0x50, false},     {SDL_SCANCODE_KP_PLUS, 0x4E, false},
      {SDL_SCANCODE_KP_MINUS, 0x4A, false}, {SDL_SCANCODE_LCTRL, 0x1D, false},    {SDL_SCANCODE_RCTRL, 0x1D, true},
      {SDL_SCANCODE_RALT, 0x38, true},      {SDL_SCANCODE_PAUSE, 0x45, true},     {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false},
      {SDL_SCANCODE_AUDIOPLAY, 0x00, false}, {SDL_SCANCODE_F13, 0x00, false},
  };
  for (const Case& c : cases) {
    const KeyPress key = key_press(c.key, KMOD_NONE);
    EXPECT_EQ(key.scan, c.scan) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(key.extended, c.extended) << SDL_GetScancodeName(c.key);
    EXPECT_FALSE(key.shift || key.ctrl || key.alt) << SDL_GetScancodeName(c.key);
  }
}

// SDL's modifier state as the shift keys held: Shift, Ctrl and Alt, left or
// right, and nothing else (the lock keys, the Windows keys, AltGr's mode
// key); Num Lock leaves the keypad's keys what they are. What the BIOS
// makes of each press is its own table's test (keys_bios_table_test.cpp).
TEST(WindowKeys, ModifierStateIsTheShiftKeysHeld) {
  struct Case {
    SDL_Scancode key;
    Uint16 held;
    KeyPress press;
  };
  const Case cases[] = {
      {SDL_SCANCODE_LEFT, KMOD_NONE, {0x4B, true}},
      {SDL_SCANCODE_LEFT, KMOD_LSHIFT, {0x4B, true, true}},
      {SDL_SCANCODE_LEFT, KMOD_LCTRL, {0x4B, true, false, true}},
      {SDL_SCANCODE_RIGHT, KMOD_RCTRL, {0x4D, true, false, true}},
      {SDL_SCANCODE_LEFT, KMOD_RALT, {0x4B, true, false, false, true}},
      {SDL_SCANCODE_UP, KMOD_LCTRL, {0x48, true, false, true}},
      {SDL_SCANCODE_DOWN, KMOD_LALT, {0x50, true, false, false, true}},
      {SDL_SCANCODE_HOME, KMOD_LCTRL, {0x47, true, false, true}},
      {SDL_SCANCODE_KP_4, KMOD_NUM, {0x4B}},
      {SDL_SCANCODE_KP_4, KMOD_CTRL | KMOD_NUM, {0x4B, false, false, true}},
      {SDL_SCANCODE_KP_PLUS, KMOD_LCTRL, {0x4E, false, false, true}},
      {SDL_SCANCODE_KP_MINUS, KMOD_CAPS, {0x4A}},
      {SDL_SCANCODE_F1, KMOD_RSHIFT, {0x3B, false, true}},
      {SDL_SCANCODE_F10, KMOD_LALT, {0x44, false, false, false, true}},
      {SDL_SCANCODE_F11, KMOD_NONE, {0x57}},
      {SDL_SCANCODE_1, KMOD_LALT, {0x02, false, false, false, true}},
      {SDL_SCANCODE_EQUALS, KMOD_RALT, {0x0D, false, false, false, true}},
      {SDL_SCANCODE_Q, KMOD_LALT | KMOD_LCTRL, {0x10, false, false, true, true}},
      {SDL_SCANCODE_A, KMOD_RSHIFT | KMOD_RCTRL | KMOD_RALT, {0x1E, false, true, true, true}},
      {SDL_SCANCODE_A, KMOD_LGUI | KMOD_RGUI | KMOD_MODE | KMOD_SCROLL, {0x1E}},
      {SDL_SCANCODE_RETURN, KMOD_LALT, {0x1C, false, false, false, true}},
      {SDL_SCANCODE_TAB, KMOD_LCTRL, {0x0F, false, false, true}},
      {SDL_SCANCODE_ESCAPE, KMOD_LALT, {0x01, false, false, false, true}},
      {SDL_SCANCODE_AUDIOPLAY, KMOD_LCTRL, {0x00, false, false, true}},
  };
  for (const Case& c : cases) {
    const KeyPress p = key_press(c.key, c.held);
    EXPECT_EQ((std::array{p.scan, uint8_t{p.extended}, uint8_t{p.shift}, uint8_t{p.ctrl}, uint8_t{p.alt}}),
              (std::array{c.press.scan, uint8_t{c.press.extended}, uint8_t{c.press.shift}, uint8_t{c.press.ctrl},
                          uint8_t{c.press.alt}}))
        << SDL_GetScancodeName(c.key) << " " << c.held;
  }
}

TEST(WindowKeys, ModifierLockAndEnhancedOnlyKeysTypeNothing) {
  std::set<int> silent;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k)
    if (!bios_keystroke(key_press(static_cast<SDL_Scancode>(k), KMOD_NONE))) silent.insert(k);
  const std::set<int> expected = {
      SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL,    SDL_SCANCODE_RCTRL,
      SDL_SCANCODE_LALT,   SDL_SCANCODE_RALT,   SDL_SCANCODE_MODE,     SDL_SCANCODE_LGUI,
      SDL_SCANCODE_RGUI,   SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK,
      SDL_SCANCODE_F11,    SDL_SCANCODE_F12,    SDL_SCANCODE_PAUSE,  // Pause holds the machine instead
  };
  EXPECT_EQ(silent, expected);
}

// Only the arrows and the keypad's 4 6 8 2 + - give the six control codes:
// every other key must end the demo.
TEST(WindowKeys, OnlyTheControlKeysGiveControlCodes) {
  std::map<uint8_t, std::set<int>> keys_of;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k)
    if (const auto scan = bios_keystroke(key_press(static_cast<SDL_Scancode>(k), KMOD_NONE))) keys_of[*scan].insert(k);
  EXPECT_EQ(keys_of[0x4B], (std::set<int>{SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4}));
  EXPECT_EQ(keys_of[0x4D], (std::set<int>{SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6}));
  EXPECT_EQ(keys_of[0x48], (std::set<int>{SDL_SCANCODE_UP, SDL_SCANCODE_KP_8}));
  EXPECT_EQ(keys_of[0x50], (std::set<int>{SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2}));
  EXPECT_EQ(keys_of[0x4E], (std::set<int>{SDL_SCANCODE_KP_PLUS}));
  EXPECT_EQ(keys_of[0x4A], (std::set<int>{SDL_SCANCODE_KP_MINUS}));
}

// The keys that switch full screen take nothing from the demo: in any
// form, the program would never have received them. Keys beside them still
// reach it.
TEST(WindowKeys, FullScreenKeysAreNoKeystrokeOfTheProgram) {
  struct Case {
    SDL_Scancode key;
    Uint16 held;
    bool switches;
  };
  const Case cases[] = {
      {SDL_SCANCODE_F11, KMOD_NONE, true},
      {SDL_SCANCODE_F11, KMOD_LSHIFT, true},
      {SDL_SCANCODE_F11, KMOD_RCTRL, true},
      {SDL_SCANCODE_F11, KMOD_LALT, true},
      {SDL_SCANCODE_F11, KMOD_LCTRL | KMOD_RALT, true},
      {SDL_SCANCODE_RETURN, KMOD_LALT, true},
      {SDL_SCANCODE_RETURN, KMOD_RALT, true},
      {SDL_SCANCODE_KP_ENTER, KMOD_LALT, true},
      {SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LSHIFT, true},
      {SDL_SCANCODE_RETURN, KMOD_NONE, false},
      {SDL_SCANCODE_KP_ENTER, KMOD_LCTRL, false},
      {SDL_SCANCODE_F10, KMOD_NONE, false},
      {SDL_SCANCODE_F10, KMOD_LALT, false},
  };
  for (const Case& c : cases) {
    SDL_Keysym key{};
    key.scancode = c.key;
    key.mod = c.held;
    EXPECT_EQ(switches_full_screen(key), c.switches) << SDL_GetScancodeName(c.key) << " held " << c.held;
    if (c.switches) {
      EXPECT_FALSE(bios_keystroke(key_press(c.key, c.held))) << SDL_GetScancodeName(c.key);
    } else {
      EXPECT_TRUE(bios_keystroke(key_press(c.key, c.held))) << SDL_GetScancodeName(c.key);
    }
  }
}

// F12 and Shift+F12 are the capture keys; with Ctrl, Alt or the Windows
// key they are not, and F12 reaches the program in no form.
TEST(WindowKeys, F12AndShiftF12AreTheCaptureKeys) {
  struct Case {
    Uint16 held;
    CaptureKey key;
  };
  const Case cases[] = {
      {KMOD_NONE, CaptureKey::Screenshot},  {KMOD_NUM | KMOD_CAPS, CaptureKey::Screenshot},
      {KMOD_LSHIFT, CaptureKey::Recording}, {KMOD_RSHIFT, CaptureKey::Recording},
      {KMOD_LCTRL, CaptureKey::None},       {KMOD_RALT, CaptureKey::None},
      {KMOD_LSHIFT | KMOD_LCTRL, CaptureKey::None}, {KMOD_LGUI, CaptureKey::None},
  };
  for (const Case& c : cases) {
    SDL_Keysym key{};
    key.scancode = SDL_SCANCODE_F12;
    key.mod = c.held;
    EXPECT_EQ(capture_key(key), c.key) << "held " << c.held;
    EXPECT_FALSE(bios_keystroke(key_press(SDL_SCANCODE_F12, c.held))) << "held " << c.held;
  }
  SDL_Keysym f11{};
  f11.scancode = SDL_SCANCODE_F11;
  EXPECT_EQ(capture_key(f11), CaptureKey::None);
}

}  // namespace
}  // namespace velmic
