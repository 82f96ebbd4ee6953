// The libretro core's own parts: RetroArch's keys as PC keys, the held
// button's repeat, the PC timer in emulated time.
#include <gtest/gtest.h>

#include <libretro.h>

#include <cmath>

#include "machine/keys/pc_keys.h"
#include "machine/retro/frame_clock.h"
#include "machine/retro/retro_keys.h"
#include "machine/retro/typematic.h"

namespace velmic {
namespace {

// Each row passes through two stages: press_of_retro_key must give a press even for keys that type
// nothing, such as F11 or left Shift, and bios_keystroke then decides what is typed.
TEST(RetroKeys, NameThePhysicalKeyAsThePcKeyTableDoes) {
  struct Case {
    unsigned code;
    uint16_t modifiers;
    std::optional<uint8_t> typed;  // what the BIOS hands the program
  };
  // An empty value means no keystroke, while F13's 0x00 is a keystroke whose code is zero, so the
  // two must not be merged. Keypad 8 gives 0x48 even with NumLock on.
  const Case cases[] = {
      {RETROK_LEFT, 0, 0x4B}, {RETROK_KP4, 0, 0x4B}, {RETROK_KP8, RETROKMOD_NUMLOCK, 0x48},
      {RETROK_DOWN, 0, 0x50}, {RETROK_KP_PLUS, 0, 0x4E}, {RETROK_KP_MINUS, 0, 0x4A},
      {RETROK_ESCAPE, 0, 0x01}, {RETROK_a, 0, 0x1E}, {RETROK_z, RETROKMOD_SHIFT, 0x2C},
      {RETROK_SPACE, 0, 0x39}, {RETROK_F1, RETROKMOD_ALT, 0x68}, {RETROK_RIGHT, RETROKMOD_CTRL, 0x74},
      {RETROK_UP, RETROKMOD_CTRL, std::nullopt}, {RETROK_F11, 0, std::nullopt},
      {RETROK_LSHIFT, 0, std::nullopt}, {RETROK_F13, 0, 0x00},
  };
  for (const Case& c : cases) {
    const std::optional<KeyPress> press = press_of_retro_key(c.code, c.modifiers);
    // Fatal, because the next line dereferences the press.
    ASSERT_TRUE(press) << c.code;
    EXPECT_EQ(bios_keystroke(*press), c.typed) << c.code;
  }
  EXPECT_FALSE(press_of_retro_key(RETROK_POWER, 0));
  EXPECT_FALSE(press_of_retro_key(RETROK_UNKNOWN, 0));
}

TEST(RetroKeys, EveryUsageIsOneThePcKeyTableKnowsOrAKeyThePcLacked) {
  const uint16_t lacked[] = {103, 104, 105, 106, 117, 154, 156};  // keypad =, F13..F15, Help, SysReq, Clear
  for (unsigned code = 0; code < RETROK_LAST; ++code) {
    const std::optional<uint16_t> usage = usage_of_retro_key(code);
    // Codes without a usage are passed over, so only the mapped ones are checked.
    if (!usage) continue;
    const bool known = std::any_of(pc_keys().begin(), pc_keys().end(), [&](const PcKey& k) { return k.usage == *usage; });
    EXPECT_TRUE(known || std::find(std::begin(lacked), std::end(lacked), *usage) != std::end(lacked))
        << code << " as usage " << *usage;
  }
}

// Held from frame 0: a keystroke then, at 500 ms and every 1/10.9 s after,
// in frames of 70.086 Hz.
TEST(RetroTypematic, RepeatsAtThePcsDefaultDelayAndRate) {
  // The VGA dot clock over a whole frame, blanking included: 25175000 / 359200 = 70.086.
  const double frame_rate = 25175000.0 / (800 * 449);
  Typematic t;
  std::vector<int> typed, expected{0};
  // A repeat that falls between two frames is typed at the later one: 0.5 s is 35.04 frames, so
  // frame 36, then 41.47 gives 42 and 47.90 gives 48.
  for (int n = 0; n < 20; ++n) expected.push_back(static_cast<int>(std::ceil((0.5 + n / 10.9) * frame_rate)));
  for (int frame = 0; frame <= expected.back(); ++frame)
    if (t.step(true)) typed.push_back(frame);
  EXPECT_EQ(typed, expected);
  // The release clears the repeat, so the next press types at once and the step after it waits out
  // the delay again.
  EXPECT_FALSE(t.step(false));
  EXPECT_TRUE(t.step(true)) << "down again types at once";
  EXPECT_FALSE(t.step(true));
}

TEST(RetroFrameClock, TicksAt18Point2HzOfEmulatedTime) {
  EXPECT_EQ(FrameClock::ticks_after(0), 0u);
  // An hour of frames: 3600 s of 1193181.67 / 65536 ticks a second.
  const uint64_t hour = static_cast<uint64_t>(std::llround(3600 * 25175000.0 / (800 * 449)));
  // About 65543.4 ticks; the margin covers whole ticks and the hour's rounding to whole frames.
  EXPECT_NEAR(static_cast<double>(FrameClock::ticks_after(hour)), 3600 * 3579545.0 / 3 / 65536, 1.0);
  FrameClock clock;
  uint64_t ticks = 0;
  clock.set(TickVector{[](void* c) { ++*static_cast<uint64_t*>(c); }, &ticks});
  for (int k = 0; k < 1000; ++k) clock.advance();
  // Advancing frame by frame must add up to the total computed in one go, so no fraction of a tick
  // may be lost between frames.
  EXPECT_EQ(ticks, FrameClock::ticks_after(1000));
  clock.set(TickVector{});
  clock.advance();
  EXPECT_EQ(ticks, FrameClock::ticks_after(1000)) << "no handler, no ticks";
}

}  // namespace
}  // namespace velmic
