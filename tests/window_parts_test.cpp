// The window backend's parts that need no display: the key codes, the
// picture's place in the window, the judgement of vsync and the 70 Hz timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "machine/window/sdl_keys.h"
#include "machine/window/sdl_vsync.h"
#include "machine/window/sdl_window.h"

namespace velmic {
namespace {

// Keys that share a scan code are told apart by the extended flag: Home and keypad 7 both give
// 0x47, but only Home is extended. A key outside the PC set, such as F13, gives scan code 0x00
// without the flag.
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
    // No modifier is passed, so the flags checked below must stay clear even when the key is
    // itself Ctrl or Alt. They follow the modifier state, not the key.
    const KeyPress key = key_press(c.key, KMOD_NONE);
    EXPECT_EQ(key.scan, c.scan) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(key.extended, c.extended) << SDL_GetScancodeName(c.key);
    EXPECT_FALSE(key.shift || key.ctrl || key.alt) << SDL_GetScancodeName(c.key);
  }
}

// What the program sees of a key with SDL's modifier state: the BIOS's code.
TEST(WindowKeys, ModifiersGiveTheBiosCodes) {
  struct Case {
    SDL_Scancode key;
    Uint16 held;
    // Empty means that no keystroke reaches the program. That differs from 0x00, which is a
    // keystroke with no scan code of its own: Ctrl with the audio key must still give one.
    std::optional<uint8_t> code;
  };
  // Ctrl turns Left from 0x4B into 0x73, while Shift and Num Lock leave it at 0x4B. Shift moves F1
  // to 0x54 and Alt moves F10 to 0x71. Caps Lock changes nothing for keypad minus.
  const Case cases[] = {
      {SDL_SCANCODE_LEFT, KMOD_NONE, 0x4B},     {SDL_SCANCODE_LEFT, KMOD_LSHIFT, 0x4B},
      {SDL_SCANCODE_LEFT, KMOD_LCTRL, 0x73},    {SDL_SCANCODE_RIGHT, KMOD_RCTRL, 0x74},
      {SDL_SCANCODE_KP_4, KMOD_CTRL | KMOD_NUM, 0x73}, {SDL_SCANCODE_KP_4, KMOD_NUM, 0x4B},
      {SDL_SCANCODE_UP, KMOD_LCTRL, std::nullopt}, {SDL_SCANCODE_DOWN, KMOD_LALT, std::nullopt},
      {SDL_SCANCODE_LEFT, KMOD_RALT, std::nullopt}, {SDL_SCANCODE_KP_PLUS, KMOD_LCTRL, std::nullopt},
      {SDL_SCANCODE_KP_MINUS, KMOD_CAPS, 0x4A}, {SDL_SCANCODE_HOME, KMOD_LCTRL, 0x77},
      {SDL_SCANCODE_F1, KMOD_RSHIFT, 0x54},     {SDL_SCANCODE_F10, KMOD_LALT, 0x71},
      {SDL_SCANCODE_F11, KMOD_NONE, std::nullopt}, {SDL_SCANCODE_1, KMOD_LALT, 0x78},
      {SDL_SCANCODE_EQUALS, KMOD_RALT, 0x83},  {SDL_SCANCODE_Q, KMOD_LALT | KMOD_LCTRL, 0x10},
      {SDL_SCANCODE_RETURN, KMOD_LALT, std::nullopt}, {SDL_SCANCODE_TAB, KMOD_LCTRL, std::nullopt},
      {SDL_SCANCODE_ESCAPE, KMOD_LALT, std::nullopt}, {SDL_SCANCODE_AUDIOPLAY, KMOD_LCTRL, 0x00},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bios_keystroke(key_press(c.key, c.held)), c.code) << SDL_GetScancodeName(c.key) << " " << c.held;
}

// Goes through the whole range of SDL scan codes and compares complete sets, so the test fails
// both when a typing key falls silent and when a silent one begins to type.
TEST(WindowKeys, ModifierLockAndEnhancedOnlyKeysTypeNothing) {
  std::set<int> silent;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k)
    if (!bios_keystroke(key_press(static_cast<SDL_Scancode>(k), KMOD_NONE))) silent.insert(k);
  // A PC scan code does not mean that a key types: Num Lock, F11 and F12 have 0x45, 0x57 and 0x58
  // in the first table, yet are silent here. Keys without a PC code are not in this list, because
  // they type code 0x00.
  const std::set<int> expected = {
      SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL,    SDL_SCANCODE_RCTRL,
      SDL_SCANCODE_LALT,   SDL_SCANCODE_RALT,   SDL_SCANCODE_MODE,     SDL_SCANCODE_LGUI,
      SDL_SCANCODE_RGUI,   SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK,
      SDL_SCANCODE_F11,    SDL_SCANCODE_F12,
  };
  EXPECT_EQ(silent, expected);
}

// Only the arrows and the keypad's 4 6 8 2 + - give the six control codes:
// every other key must end the demo.
TEST(WindowKeys, OnlyTheControlKeysGiveControlCodes) {
  // The lookup turned round: for each code, the SDL keys that give it when pressed alone. A third
  // key giving 0x4B would break the equality below, and a code that no key gives would show up as
  // an empty set.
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
  // F11 switches with any of these modifiers, while either Enter needs Alt: Ctrl with keypad Enter
  // stays a keystroke. F10 guards the neighbouring key, with and without Alt.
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
    // The other fields stay zero, so the answer has to come from the scan code and the modifiers
    // alone.
    SDL_Keysym key{};
    key.scancode = c.key;
    key.mod = c.held;
    EXPECT_EQ(switches_full_screen(key), c.switches) << SDL_GetScancodeName(c.key) << " held " << c.held;
    // Two separate functions judge the same press and must agree. If both claimed it, switching to
    // full screen would also send the demo a key; if neither did, the key would be lost. Only the
    // presence of a keystroke is tested here, not its code.
    if (c.switches) EXPECT_FALSE(bios_keystroke(key_press(c.key, c.held))) << SDL_GetScancodeName(c.key);
    else EXPECT_TRUE(bios_keystroke(key_press(c.key, c.held))) << SDL_GetScancodeName(c.key);
  }
}

TEST(WindowPicture, Largest4By3RectangleCentred) {
  struct Case {
    int width, height;
    int x, y, w, h;
  };
  // At 1366 x 768 the height limits: 768 * 4 / 3 = 1024 wide, with (1366 - 1024) / 2 = 171 to the
  // left. At 101 x 100 the width limits: 75.75 rounds to 76 high, and the 24 rows left over put it
  // at y = 12. A window with no width or height must give an empty picture, not a division by
  // zero.
  const Case cases[] = {
      {960, 720, 0, 0, 960, 720},     {320, 240, 0, 0, 320, 240},     {1920, 1080, 240, 0, 1440, 1080},
      {1366, 768, 171, 0, 1024, 768}, {800, 480, 80, 0, 640, 480},    {640, 600, 0, 60, 640, 480},
      {1000, 1000, 0, 125, 1000, 750}, {101, 100, 0, 12, 101, 76},    {1, 1, 0, 0, 1, 1},
      {0, 0, 0, 0, 0, 0},             {0, 500, 0, 250, 0, 0},
  };
  for (const Case& c : cases) {
    const SDL_Rect r = picture_rect(c.width, c.height);
    EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{c.x, c.y, c.w, c.h})) << c.width << "x" << c.height;
  }
}

TEST(WindowPicture, ChangedBoxAndRowsHoldEveryChangedPixelAndNoMore) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> changed;  // pixels (x, y)
    ScreenBox box;
  };
  // Boxes exclude their right and bottom edges, so pixel (5, 7) gives 5, 7, 6, 8. The two corners
  // need a box of the whole screen, though row 0 has only the span 319 to 320 and row 199 only 0
  // to 1. In the single run, the span 100 to 181 also covers the unchanged pixels between 101 and
  // 180.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one pixel", {{5, 7}}, {5, 7, 6, 8}},
      {"the last pixel", {{319, 199}}, {319, 199, 320, 200}},
      {"two corners", {{0, 199}, {319, 0}}, {0, 0, 320, 200}},
      {"a run in one row", {{100, 50}, {101, 50}, {180, 50}}, {100, 50, 181, 51}},
      {"two rows", {{10, 60}, {300, 61}}, {10, 60, 301, 62}},
  };
  std::array<uint8_t, SCREEN_BYTES> before{}, after{};
  for (const Case& c : cases) {
    // Clears the pixels set by the previous case, which would otherwise count as changed again.
    after = before;
    for (const auto& [x, y] : c.changed) after[y * SCREEN_W + x] = 9;
    ChangedRows rows;
    const ScreenBox box = changed_box(before, after, rows);
    for (int y = 0; y < SCREEN_H; ++y) {
      // The expected span starts inside out. Any changed pixel raises x1 to at least 1, so x1 == 0
      // below means that the row did not change.
      int x0 = SCREEN_W, x1 = 0;
      for (const auto& [x, cy] : c.changed)
        if (cy == y) x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
      const ScreenSpan span = rows[static_cast<size_t>(y)];
      // An unchanged row may hold any span whose start is not before its end; the exact numbers
      // are left to changed_box.
      if (x1 == 0) EXPECT_GE(span.x0, span.x1) << c.what << ", row " << y;
      else EXPECT_EQ((std::pair{span.x0, span.x1}), (std::pair{x0, x1})) << c.what << ", row " << y;
    }
    EXPECT_EQ((std::array{box.x0, box.y0, box.x1, box.y1}), (std::array{c.box.x0, c.box.y0, c.box.x1, c.box.y1}))
        << c.what;
    EXPECT_EQ(box.empty(), c.changed.empty()) << c.what;
  }
}

// Redrawing only a part must touch exactly the window pixels whose centre lies
// over a changed screen pixel, however the picture is scaled.
TEST(WindowPicture, ScaledPartIsWhereTheBoxShows) {
  // The screen pixel under the centre of picture pixel i, in whole numbers. At 960 wide, column 2
  // gives 5 * 320 / 1920 = 0 and column 3 gives 7 * 320 / 1920 = 1. When shrunk to 101 wide,
  // columns 0 and 1 show screen pixels 1 and 4, so some are skipped.
  auto source = [](int i, int scaled, int screen) { return (2 * i + 1) * screen / (2 * scaled); };
  // Covers whole and fractional enlargement, shrinking, unscaled width and height, and a picture
  // of one pixel, whose centre lies over screen pixel (160, 100).
  const SDL_Rect places[] = {{0, 0, 960, 720}, {80, 0, 640, 480}, {133, 0, 1333, 1000}, {0, 12, 101, 76},
                             {0, 0, 320, 200}, {7, 3, 1, 1}};
  // The last box has ten rows but no width. It counts as empty, so scaled_part must leave out
  // every row as well as every column.
  const ScreenBox boxes[] = {{0, 0, 320, 200}, {57, 35, 264, 166}, {319, 199, 320, 200}, {0, 0, 1, 1},
                             {159, 99, 161, 101}, {10, 20, 10, 30}};
  for (const SDL_Rect& where : places) {
    for (const ScreenBox& box : boxes) {
      const SDL_Rect part = scaled_part(where, box);
      for (int x = 0; x < where.w; ++x) {
        const int s = source(x, where.w, SCREEN_W);
        // x counts from the picture's left edge while the part is in window coordinates, hence the
        // added where.x. For the 960-wide picture and the box from 57 to 264, columns 171 to 791
        // must be inside.
        const bool inside = x + where.x >= part.x && x + where.x < part.x + part.w;
        ASSERT_EQ(inside, !box.empty() && s >= box.x0 && s < box.x1) << where.w << " wide, column " << x;
      }
      for (int y = 0; y < where.h; ++y) {
        const int s = source(y, where.h, SCREEN_H);
        const bool inside = y + where.y >= part.y && y + where.y < part.y + part.h;
        ASSERT_EQ(inside, !box.empty() && s >= box.y0 && s < box.y1) << where.h << " high, row " << y;
      }
    }
  }
}

// Nanoseconds in a millisecond.
constexpr int64_t MS = 1'000'000;

TEST(WindowVsync, TrustedOnlyWhilePresentsSleepAtADisplaysRate) {
  struct Case {
    const char* what;
    int64_t wall_ns, cpu_ns;  // of every frame
    bool trusted;
  };
  // Both conditions must hold: frames no faster than a display could show, and a process that
  // mostly sleeps. A frame of 4.167 ms passes and one of 1 ms fails. At 60 Hz, 12 ms of CPU time
  // in 16.667 ms is too much, while exactly half, 8 of 16 ms, is still accepted.
  const Case cases[] = {
      {"60 Hz, asleep", 16'667'000, 1 * MS, true},
      {"144 Hz, asleep", 6'944'000, 1 * MS, true},
      {"240 Hz, asleep", 4'167'000, 1 * MS, true},
      {"presents return at once", 400'000, 300'000, false},
      {"1000 Hz, asleep", 1 * MS, 100'000, false},
      {"60 Hz, but busy", 16'667'000, 12 * MS, false},
      {"half busy", 16 * MS, 8 * MS, true},
  };
  for (const Case& c : cases) {
    VsyncCheck check;
    bool trusted = true;
    // Runs past the warm-up and through three full checks, so a verdict that changed after the
    // first check would show.
    for (int i = 0; i < VsyncCheck::WARMUP_FRAMES + 3 * VsyncCheck::FRAMES_PER_CHECK; ++i)
      trusted = check.frame(c.wall_ns, c.cpu_ns);
    EXPECT_EQ(trusted, c.trusted) << c.what;
    EXPECT_EQ(check.failed(), !c.trusted) << c.what;
  }
}

TEST(WindowVsync, VerdictComesAfterTheFirstCheckAndIsFinal) {
  VsyncCheck check;
  // The first presents of a window say nothing, however fast.
  for (int i = 0; i < VsyncCheck::WARMUP_FRAMES; ++i) EXPECT_TRUE(check.frame(0, 0));
  // One frame short of a full check: no verdict may fall yet, even at 0.1 ms a frame. The next
  // frame completes it.
  for (int i = 0; i < VsyncCheck::FRAMES_PER_CHECK - 1; ++i) EXPECT_TRUE(check.frame(100'000, 0));
  EXPECT_FALSE(check.frame(100'000, 0)) << "sixteen instant presents";
  EXPECT_FALSE(check.frame(16 * MS, 0)) << "vsync is not trusted again";

  // Vsync that stops pacing later (a hidden window that no longer waits) is
  // caught by a later check.
  VsyncCheck later;
  // Stops exactly at the end of a check, so the fast frames below fill the next one with no 16 ms
  // frame among them.
  for (int i = 0; i < VsyncCheck::WARMUP_FRAMES + 10 * VsyncCheck::FRAMES_PER_CHECK; ++i)
    ASSERT_TRUE(later.frame(16 * MS, MS));
  bool trusted = true;
  for (int i = 0; i < VsyncCheck::FRAMES_PER_CHECK; ++i) trusted = later.frame(200'000, 100'000);
  EXPECT_FALSE(trusted);
}

TEST(WindowTimer, SleepsToTheVgaRefresh) {
  EXPECT_EQ(VGA_RETRACE_PERIOD_NS, 14'268'123);  // 70.086 Hz
  RetraceTimer timer;
  const int64_t start = monotonic_ns();  // at most tick 0, which the first wait sets
  // CPU time of the whole process, compared with wall time below to tell sleeping from spinning.
  const int64_t cpu_start = process_cpu_ns();
  timer.wait();
  constexpr int TICKS = 21;  // 0.3 s
  for (int i = 0; i < TICKS; ++i) timer.wait();
  const int64_t wall = monotonic_ns() - start;
  const int64_t cpu = process_cpu_ns() - cpu_start;
  // The start was read before tick 0, so 21 further ticks cannot take less than 21 periods, about
  // 300 ms. The upper limit leaves ten periods for late wake-ups on a loaded machine.
  EXPECT_GE(wall, TICKS * VGA_RETRACE_PERIOD_NS);
  EXPECT_LT(wall, (TICKS + 10) * VGA_RETRACE_PERIOD_NS);
  EXPECT_LT(cpu, wall / 10) << "the wait must sleep";
}

TEST(WindowTimer, AFrameThatMissesATickWaitsForTheNext) {
  RetraceTimer timer;
  const int64_t start = monotonic_ns();  // at most tick 0
  timer.wait();
  // 1.5 periods of work: tick 1 is missed, the wait ends at tick 2.
  std::this_thread::sleep_for(std::chrono::nanoseconds(VGA_RETRACE_PERIOD_NS * 3 / 2));
  timer.wait();
  const int64_t waited_to = monotonic_ns() - start;
  // A timer that returned at once for the missed tick would end near 1.5 periods and fail here.
  // The limit of 4 periods allows for a sleep that overruns into tick 3.
  EXPECT_GE(waited_to, 2 * VGA_RETRACE_PERIOD_NS);
  EXPECT_LT(waited_to, 4 * VGA_RETRACE_PERIOD_NS);
}

}  // namespace
}  // namespace velmic
