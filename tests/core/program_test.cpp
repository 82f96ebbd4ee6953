// The frame loop, the keys, the angle and the exit report.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "fake_platform.h"
#include "velmic.h"

namespace velmic {
namespace {

using test::FakePlatform;

// Drives VelmicProgram through a fake platform that queues keys, delivers ticks and records the
// calls made to it. startup() comes first, then MAIN() once per frame until a key makes it return
// false, then exit_sequence(), which prints the rate worked out from FRAME and CZAS. Angles and
// light positions are compared as bit patterns, because they build up by repeated float32
// additions whose rounding is part of the expected result.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Sets the two counters directly, so no frames need drawing. KONWERSJA() leaves its text in TEKST
// behind a two-character line break, which is skipped to reach the six characters of the form
// 063.64.
std::string report(uint64_t frames, uint64_t ticks) {
  FakePlatform platform;
  VelmicProgram program(platform, Variant::A);
  program.FRAME = frames;
  program.CZAS = ticks;
  program.KONWERSJA();
  return std::string(program.TEKST.data() + 2, 6);
}

TEST(Report, DigitsOfTheRate) {
  struct Case {
    uint64_t frames, ticks;
    const char* shown;
  };
  // The rate is frames / (ticks * 0.055), so 700 frames in 200 ticks give 700 / 11 = 63.64.
  const Case cases[] = {
      {700, 200, "063.64"},  // 6363.64 hundredths
      {266, 107, "045.20"},  // 4519.966 rounds up
      {100, 1, "818.18"},    // 1818.18 fps: only three integer digits
      {0, 0, "000.00"},      // before the first tick the rate is not finite
      {5, 0, "000.00"},
      {0, 7, "000.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(report(c.frames, c.ticks), c.shown) << c.frames << "/" << c.ticks;
}

TEST(Report, LongRunsDoNotWrap) {
  // 70 frames a second for two hours: far past what 16-bit counters hold.
  const uint64_t ticks = 2 * 3600 * 1193182ull / 65536;  // 131086
  EXPECT_EQ(report(70 * 7200, ticks), "069.91");
  // 40000 still fits 16 unsigned bits but not 16 signed ones, so a signed reading would show here.
  EXPECT_EQ(report(40000, 20000), "036.36");  // 40000 / (20000 * 0.055)
}

TEST(ExitSequence, ReportsInTextModeAndRestoresTheTick) {
  FakePlatform platform;
  VelmicProgram program(platform, Variant::A);
  program.startup();
  program.FRAME = 700;
  // Ticks reach CZAS through the handler that startup() installs, so they have to come after it.
  platform.tick(200);
  platform.calls.clear();
  program.exit_sequence();
  EXPECT_EQ(platform.out, "\r\n063.64 klatek/sek");
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"mode03", "tick-off", "terminate"}));
  EXPECT_EQ(platform.exit_code, 1);
}

TEST(Startup, ModePaletteThenTick) {
  FakePlatform platform;
  VelmicProgram program(platform, Variant::B);
  program.startup();
  // Setting a VGA mode through the BIOS reloads the default colours, so the palette must follow
  // the mode.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"mode13", "palette", "tick-on"}));
  EXPECT_EQ(platform.dac, palette_of(Variant::B));
  platform.tick(3);
  EXPECT_EQ(program.CZAS.load(), 3u);
}

TEST(Angle, OneDegreeAFrameWithTheExactWrap) {
  FakePlatform platform;
  VelmicProgram program(platform, Variant::A);
  EXPECT_EQ(bits(program.KATX), 0u);  // frame 1 is drawn at 0
  program.advance_angle();
  const float a1 = program.KATX;
  EXPECT_EQ(bits(a1), 0x3C8EFA35u);
  // The 360 rounded additions end slightly below a full turn (2 pi is 0x40C90FDB), so a360 is
  // still drawn. The next step lands on a1, not on 0, and the cycle stays 360 angles long.
  for (int n = 2; n <= 360; ++n) program.advance_angle();
  EXPECT_EQ(bits(program.KATX), 0x40C90FABu);  // a360, drawn in frame 361
  EXPECT_EQ(bits(program.KATY), 0x40C90FABu);
  EXPECT_EQ(bits(program.KATZ), 0x40C90FABu);
  program.advance_angle();
  EXPECT_EQ(bits(program.KATX), bits(a1));  // frame 362 is at a1 again
}

TEST(Keys, LightStepsAreRoundedToFloat32) {
  struct Case {
    uint8_t scan;
    int presses;
    float VelmicProgram::*value;
    uint32_t expected;
  };
  // LZZ starts at -1 and moves by 0.01: three presses give -0.97, and a hundred leave about
  // -6.7e-7 because of rounding.
  const Case cases[] = {
      {0x4B, 3, &VelmicProgram::KATLY, 0x3D567750u},    // Left
      {0x4D, 3, &VelmicProgram::KATLY, 0xBD567750u},    // Right
      {0x50, 3, &VelmicProgram::KATLX, 0x3D567750u},    // Down
      {0x48, 3, &VelmicProgram::KATLX, 0xBD567750u},    // Up
      {0x4E, 3, &VelmicProgram::LZZ, 0xBF7851ECu},      // keypad plus
      {0x4E, 100, &VelmicProgram::LZZ, 0xB5340000u},    // not exactly 0
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    VelmicProgram program(platform, Variant::A);
    // One KLAWISZ() call per press, since a call takes a single step and flushes whatever else is
    // queued.
    for (int i = 0; i < c.presses; ++i) {
      platform.keys.push(c.scan);
      EXPECT_TRUE(program.KLAWISZ());
      EXPECT_EQ(platform.keys.size(), 0);
    }
    EXPECT_EQ(bits(program.*c.value), c.expected) << int(c.scan);
  }
  FakePlatform platform;
  VelmicProgram program(platform, Variant::A);
  // Press 101 carries LZZ through zero with no clamp, and one step back restores the same bits as
  // after 100.
  for (int i = 0; i < 101; ++i) program.PRZOD();
  EXPECT_GT(program.LZZ, 0.0f);  // further presses make it positive
  program.TYL();
  EXPECT_EQ(bits(program.LZZ), 0xB5340000u);
}

TEST(Keys, OneStepPerFrameAndTheRestIsFlushed) {
  FakePlatform platform;
  VelmicProgram program(platform, Variant::A);
  platform.keys.push(0x4B);  // Left is taken,
  platform.keys.push(0x4D);  // Right goes with it,
  platform.keys.push(0x01);  // and so does Esc: the run goes on.
  EXPECT_TRUE(program.KLAWISZ());
  // Exactly one step: had Right been applied as well, KATLY would be back at 0.
  EXPECT_EQ(bits(program.KATLY), bits(VelmicProgram::RADIAN));
  EXPECT_EQ(platform.keys.size(), 0);
  EXPECT_TRUE(program.KLAWISZ());  // nothing waiting
}

TEST(Keys, AnyOtherKeyEndsAndStaysPending) {
  // 0x4C and 0x47 sit between or beside the light keys' codes, so a range test in place of exact
  // codes would fail here.
  for (int scan : {0x01, 0x1C, 0x39, 0x4C, 0x47, 0x00, 0xFF}) {
    FakePlatform platform;
    VelmicProgram program(platform, Variant::A);
    platform.keys.push(static_cast<uint8_t>(scan));
    EXPECT_FALSE(program.KLAWISZ()) << scan;
    EXPECT_EQ(platform.keys.peek(), scan);  // left for the shell
  }
}

TEST(Frame, KeyTypedBeforeTheStartIsSeenAfterTheFirstFrame) {
  FakePlatform platform;
  VelmicProgram program(platform, Variant::A);
  platform.keys.push(0x01);
  program.startup();
  // The key is looked at only after the frame is drawn and counted, so even a run that ends at
  // once shows one frame.
  EXPECT_FALSE(program.MAIN());
  EXPECT_EQ(platform.frames, 1);
  EXPECT_EQ(program.FRAME, 1u);
}

TEST(Frame, StartRunsUntilTheExitKey) {
  FakePlatform platform;
  VelmicProgram program(platform, Variant::B);
  platform.keys.push(0x4E);
  program.startup();
  EXPECT_TRUE(program.MAIN());
  platform.keys.push(0x1C);
  EXPECT_FALSE(program.MAIN());
  program.exit_sequence();
  EXPECT_EQ(program.FRAME, 2u);
  EXPECT_EQ(platform.frames, 2);
  EXPECT_EQ(platform.exit_code, 1);
  EXPECT_EQ(platform.out.substr(0, 2), "\r\n");
}

TEST(Frame, RetraceComesRightBeforeTheCopy) {
  FakePlatform platform;
  VelmicProgram program(platform, Variant::A);
  program.startup();
  // Drops the calls startup() recorded, leaving only those of one frame.
  platform.calls.clear();
  program.MAIN();
  ASSERT_EQ(platform.calls.size(), 2u);
  EXPECT_EQ(platform.calls[0], "retrace");
  EXPECT_EQ(platform.calls[1], "copy");
}

}  // namespace
}  // namespace velmic
