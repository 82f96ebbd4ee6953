// The libretro core in the tests' own frontend: its frames against the
// headless program's, with no input, with buttons and keys against the same
// keys given to --keys, across save states, to its end and its unloading.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "dumps.h"
#include "machine/common/pixels.h"
#include "report.h"
#include "retro_frontend.h"
#include "velmic.h"

namespace velmic::test {
namespace {

struct CoreVariant {
  const char* core;
  const char* program;
  Variant variant;
};
const CoreVariant A{VELMIC_RETRO_A_PATH, VELMIC_A_PATH, Variant::A};
const CoreVariant B{VELMIC_RETRO_B_PATH, VELMIC_B_PATH, Variant::B};

// Palette indices as the core shows them: the DAC's colours, the window's.
Xrgb xrgb(const Pixels& indices, Variant variant) {
  const PixelTable table = make_pixel_table(palette_of(variant));
  Xrgb out;
  for (uint8_t i : indices) out.push_back(table[i] & 0xFFFFFFu);
  return out;
}

Xrgb without_x(Xrgb frame) {
  for (uint32_t& p : frame) p &= 0xFFFFFFu;
  return frame;
}

// Frame k of the core (from 1) must be frame k of the headless run.
void expect_frames(const std::vector<Xrgb>& shown, const std::vector<Pixels>& headless, Variant variant,
                   size_t first = 1) {
  ASSERT_GE(headless.size(), first - 1 + shown.size());
  for (size_t k = 0; k < shown.size(); ++k)
    ASSERT_EQ(without_x(shown[k]), xrgb(headless[first - 1 + k], variant)) << "frame " << first + k;
}

TEST(RetroCore, TellsTheFrontendWhatItIs) {
  RetroFrontend f(A.core);
  ASSERT_TRUE(f.loaded());
  EXPECT_EQ(f.av.geometry.base_width, 320u);
  EXPECT_EQ(f.av.geometry.base_height, 200u);
  EXPECT_FLOAT_EQ(f.av.geometry.aspect_ratio, 4.0f / 3.0f);
  EXPECT_NEAR(f.av.timing.fps, 70.086, 0.001);
  EXPECT_EQ(f.format, RETRO_PIXEL_FORMAT_XRGB8888);
  std::vector<std::pair<unsigned, std::string>> named;
  for (const auto& d : f.descriptors) named.emplace_back(d.id, d.description);
  EXPECT_EQ(named.size(), 7u);
  for (unsigned id :
       {RETRO_DEVICE_ID_JOYPAD_LEFT, RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_UP,
        RETRO_DEVICE_ID_JOYPAD_DOWN, RETRO_DEVICE_ID_JOYPAD_L, RETRO_DEVICE_ID_JOYPAD_R, RETRO_DEVICE_ID_JOYPAD_START})
    EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const auto& n) { return n.first == id; })) << id;
  // Silence, a frame's share of it each frame.
  for (int k = 0; k < 70; ++k) f.run();
  EXPECT_NEAR(static_cast<double>(f.audio_frames), 70 * f.av.timing.sample_rate / f.av.timing.fps, 1.0);
}

TEST(RetroCore, FramesAreTheHeadlessProgramsInEitherVariant) {
  for (const CoreVariant& v : {A, B}) {
    SCOPED_TRACE(v.core);
    RetroFrontend f(v.core);
    std::vector<Xrgb> shown;
    for (int k = 0; k < 100; ++k) shown.push_back(f.run());
    expect_frames(shown, headless_frames(v.program, 100), v.variant);
  }
}

// The frames (from 1) a button held from frame `from` types at, by the PC's
// typematic defaults: at once, after 500 ms, then 10.9 a second.
std::vector<size_t> typematic_frames(size_t from, size_t until) {
  std::vector<size_t> frames{from};
  for (int n = 0;; ++n) {
    const size_t at = from + static_cast<size_t>(std::ceil((0.5 + n / 10.9) * 25175000.0 / (800 * 449)));
    if (at > until) return frames;
    frames.push_back(at);
  }
}

TEST(RetroCore, ButtonsAndKeysStepTheLightAsTheSameKeysDo) {
  RetroFrontend f(A.core);
  struct Input {
    size_t frame;
    void (*act)(RetroFrontend&);
  };
  const std::vector<Input> script{
      {5, [](RetroFrontend& f) { f.hold(RETRO_DEVICE_ID_JOYPAD_LEFT, true); }},
      {6, [](RetroFrontend& f) { f.hold(RETRO_DEVICE_ID_JOYPAD_LEFT, false); }},
      {8, [](RetroFrontend& f) { f.hold(RETRO_DEVICE_ID_JOYPAD_R, true); }},
      {9, [](RetroFrontend& f) { f.hold(RETRO_DEVICE_ID_JOYPAD_R, false); }},
      {11, [](RetroFrontend& f) { f.hold(RETRO_DEVICE_ID_JOYPAD_L, true); }},
      {12, [](RetroFrontend& f) { f.hold(RETRO_DEVICE_ID_JOYPAD_L, false); }},
      {14, [](RetroFrontend& f) { f.key(true, RETROK_KP_PLUS), f.key(false, RETROK_KP_PLUS); }},
      {16, [](RetroFrontend& f) { f.key(true, RETROK_KP8), f.key(false, RETROK_KP8); }},
      // Ctrl+Up types nothing the program sees: the demo goes on.
      {18, [](RetroFrontend& f) { f.key(true, RETROK_UP, RETROKMOD_CTRL); }},
      {20, [](RetroFrontend& f) { f.hold(RETRO_DEVICE_ID_JOYPAD_DOWN, true); }},  // held to frame 80
      {81, [](RetroFrontend& f) { f.hold(RETRO_DEVICE_ID_JOYPAD_DOWN, false); }},
      {85, [](RetroFrontend& f) { f.key(true, RETROK_RIGHT); }},
  };
  std::vector<KeyAt> keys{{5, 0x4B}, {8, 0x4E}, {11, 0x4A}, {14, 0x4E}, {16, 0x48}};
  for (size_t at : typematic_frames(20, 80)) keys.emplace_back(at, 0x50);
  keys.emplace_back(85, 0x4D);
  std::vector<Xrgb> shown;
  size_t next = 0;
  for (size_t k = 1; k <= 90; ++k) {
    while (next < script.size() && script[next].frame == k) script[next++].act(f);
    shown.push_back(f.run());
  }
  EXPECT_FALSE(f.shutdown);
  EXPECT_EQ(typematic_frames(20, 80), (std::vector<size_t>{20, 56, 62, 68, 75}));
  expect_frames(shown, headless_frames(A.program, 90, keys), Variant::A);
}

TEST(RetroCore, AStateLoadedRunsOnAsTheRunItWasSavedIn) {
  std::vector<uint8_t> state;
  std::vector<Xrgb> after;
  {
    RetroFrontend f(A.core);
    std::vector<Xrgb> shown;
    for (size_t k = 1; k <= 40; ++k) {
      f.hold(RETRO_DEVICE_ID_JOYPAD_UP, k >= 25);  // held across the save
      shown.push_back(f.run());
    }
    state = f.save();
    ASSERT_FALSE(state.empty());
    for (int k = 0; k < 40; ++k) after.push_back(f.run());
    const std::vector<Pixels> headless = headless_frames(A.program, 80, [] {
      std::vector<KeyAt> keys;
      for (size_t at : typematic_frames(25, 80)) keys.emplace_back(at, 0x48);
      return keys;
    }());
    expect_frames(shown, headless, Variant::A);
    expect_frames(after, headless, Variant::A, 41);

    // In the same run, after its end, and in a core loaded afresh.
    ASSERT_TRUE(f.load(state));
    for (size_t k = 0; k < 40; ++k) ASSERT_EQ(f.run(), after[k]) << "frame " << 41 + k << " after loading";
    f.hold(RETRO_DEVICE_ID_JOYPAD_UP, false);
    f.hold(RETRO_DEVICE_ID_JOYPAD_START, true);
    f.run();
    ASSERT_TRUE(f.shutdown);
    f.hold(RETRO_DEVICE_ID_JOYPAD_START, false);
    f.hold(RETRO_DEVICE_ID_JOYPAD_UP, true);  // as it was held when saved
    ASSERT_TRUE(f.load(state));
    for (size_t k = 0; k < 40; ++k) ASSERT_EQ(f.run(), after[k]) << "frame " << 41 + k << " after the end";
  }
  RetroFrontend again(A.core);
  again.hold(RETRO_DEVICE_ID_JOYPAD_UP, true);
  ASSERT_TRUE(again.load(state));
  for (size_t k = 0; k < 40; ++k) ASSERT_EQ(again.run(), after[k]) << "frame " << 41 + k << " in a new core";
}

TEST(RetroCore, RefusesStatesItDidNotWrite) {
  std::vector<uint8_t> of_b;
  {
    RetroFrontend b(B.core);
    for (int k = 0; k < 10; ++k) b.run();
    of_b = b.save();
  }
  RetroFrontend f(A.core);
  for (int k = 0; k < 10; ++k) f.run();
  const std::vector<uint8_t> good = f.save();
  ASSERT_EQ(of_b.size(), good.size());
  std::vector<uint8_t> flipped = good;
  flipped[good.size() / 2] ^= 0x10;
  struct Bad {
    const char* what;
    std::vector<uint8_t> state;
  };
  const std::vector<Bad> bad{{"the other variant's", of_b},
                             {"a short one", std::vector<uint8_t>(good.begin(), good.end() - 1)},
                             {"one with a bit flipped", flipped},
                             {"an empty one", {}},
                             {"zeros", std::vector<uint8_t>(good.size(), 0)}};
  for (const Bad& b : bad) EXPECT_FALSE(f.load(b.state)) << b.what;
  // The run goes on untouched.
  std::vector<Xrgb> shown;
  for (int k = 0; k < 10; ++k) shown.push_back(f.run());
  expect_frames(shown, headless_frames(A.program, 20), Variant::A, 11);
}

TEST(RetroCore, StartEndsItWithTheReportAndTheTextScreen) {
  RetroFrontend f(A.core);
  for (int k = 1; k < 700; ++k) f.run();
  EXPECT_FALSE(f.shutdown);
  f.hold(RETRO_DEVICE_ID_JOYPAD_START, true);
  const Xrgb last = f.run();
  EXPECT_TRUE(f.shutdown);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(f.log, m, REPORT_LINE)) << f.log;
  EXPECT_EQ(f.log, m.str() + "\n");
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0], m.str());
  // The emulated PC's rate: its 70.086 Hz in its 18.2 Hz ticks.
  const double rate = std::stod(m.str());
  EXPECT_GT(rate, 69.0);
  EXPECT_LT(rate, 71.0);
  // The text screen, cleared, until the frontend ends.
  EXPECT_EQ(without_x(last), Xrgb(SCREEN_BYTES, 0));
  EXPECT_EQ(without_x(f.run()), Xrgb(SCREEN_BYTES, 0));
  EXPECT_EQ(f.messages.size(), 1u);
  EXPECT_TRUE(f.save().empty()) << "an ended program has no state";
}

TEST(RetroCore, ResetsAndUnloadsWhereverTheRunIs) {
  {
    RetroFrontend f(A.core);
    for (int k = 0; k < 30; ++k) f.run();
    f.reset();
    std::vector<Xrgb> shown;
    for (int k = 0; k < 5; ++k) shown.push_back(f.run());
    expect_frames(shown, headless_frames(A.program, 5), Variant::A);
  }
  for (int frames : {0, 1, 17}) {  // unloaded with no thread left (ASan sees what is lost)
    RetroFrontend f(B.core);
    for (int k = 0; k < frames; ++k) f.run();
  }
}

}  // namespace
}  // namespace velmic::test
