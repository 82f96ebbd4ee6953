// The window's keys from outside: typed through a virtual X server, each
// changed frame explained as the step of the key typed (key_steps.h), and a
// session saved with --save-keys replayed headless to the same frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "dumps.h"
#include "frame_stream.h"
#include "key_steps.h"
#include "report.h"
#include "run_process.h"
#include "types.h"
#include "window_run.h"
#include "x_client.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using namespace test;
using Clock = std::chrono::steady_clock;

// The keys are typed through the X server in phases, one kind of key each.
// Afterwards the frames the window presented are explained step by step: at
// each first difference from the headless program's frames, the step of the
// phase's key, taken at that frame, must account for the new frame exactly.
TEST_F(WindowRun, ArrowsKeypadAndTypematicSteerTheLightModifiersDoNot) {
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--dump", stream.path()}, environment());
  XClient x(display_.name());
  ASSERT_TRUE(x.connected());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  x.focus(*window);
  stream.after(3);

  std::vector<KeyPhase> phases;
  auto phase = [&](const std::vector<std::string>& keys, std::optional<uint8_t> scan, int hold_ms = 0) {
    KeyPhase p{keys.front(), scan};
    p.presses = static_cast<int>(keys.size());
    p.from = stream.count() - 1;
    if (hold_ms > 0) {
      type({"keydown", keys.front()});
      std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
      type({"keyup", keys.front()});
      p.name += " held";
    } else {
      std::vector<std::string> args{"key", "--delay", "80"};
      args.insert(args.end(), keys.begin(), keys.end());
      type(args);
      if (keys.size() > 1) p.name += " x" + std::to_string(keys.size());
    }
    p.to = stream.after(10);
    phases.push_back(p);
    return phases.size() - 1;
  };
  const auto left = phase(std::vector<std::string>(4, "Left"), 0x4B);
  phase(std::vector<std::string>(6, "KP_Add"), 0x4E);
  phase(std::vector<std::string>(6, "KP_Subtract"), 0x4A);
  phase({"Right"}, 0x4D);
  phase({"Up"}, 0x48);
  phase({"Down"}, 0x50);
  for (int num_lock = 0; num_lock < 2; ++num_lock) {  // off, then on: the keypad's 4 6 8 2 are arrows
    phase({"KP_Left"}, 0x4B);
    phase({"KP_Right"}, 0x4D);
    phase({"KP_Up"}, 0x48);
    phase({"KP_Down"}, 0x50);
    phase({"Num_Lock"}, std::nullopt);
  }
  const auto held = phase({"Left"}, 0x4B, 1500);  // typematic repeats are keystrokes
  phase({"Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R", "Super_L", "Caps_Lock", "Caps_Lock"},
        std::nullopt);
  // Keystrokes that only the enhanced keyboard has: the BIOS check passes none of them on.
  phase({"ctrl+Up", "alt+Down", "alt+Left", "ctrl+KP_Add", "F11", "ctrl+F12"}, std::nullopt);
  ASSERT_TRUE(program.running()) << "a modifier, a lock key or an enhanced-only keystroke ended the run";
  stream.after(20);
  ASSERT_TRUE(program.running());

  type({"key", "Escape"});
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
  EXPECT_EQ(program.err(), "");

  const std::vector<Pixels> shown = stream.frames();
  ASSERT_EQ(explain_by_key_steps(VELMIC_A_PATH, shown, phases), "");
  for (const KeyPhase& p : phases) {
    SCOPED_TRACE(p.name);
    if (&p == &phases[held]) {
      EXPECT_GE(p.steps, 6) << "a held key did not repeat";
    } else if (p.scan) {
      // One step per press at most: two presses within one frame take one.
      EXPECT_GE(p.steps, 1);
      EXPECT_LE(p.steps, p.presses);
    }
  }

  // The light's marker, at the centre until then, has moved left along its row.
  test::expect_marker_moved_left(shown[phases[left].from], shown[phases[left].to - 1]);
}

// A session steered in the window and saved with --save-keys gives, replayed
// headless from that file, the very frames the window showed: typed keys,
// typematic repeats, keys that pass nothing (Ctrl+Up), and the close button
// that ended it, in the frame it came.
TEST_F(WindowRun, SavedSessionReplaysHeadlessToTheSameFrames) {
  const std::string saved = fresh_path("session.keys"), shown = fresh_path("window.raw");
  Child program(VELMIC_A_PATH, {"--save-keys", saved, "--dump", shown}, environment());
  XClient x(display_.name());
  ASSERT_TRUE(x.connected());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  x.focus(*window);
  std::this_thread::sleep_for(300ms);
  type({"key", "--delay", "60", "Left", "Left", "Left", "KP_Add", "KP_Add", "KP_Add", "KP_Subtract", "Up"});
  type({"keydown", "Right"});
  std::this_thread::sleep_for(900ms);
  type({"keyup", "Right"});
  type({"key", "--delay", "60", "ctrl+Up", "KP_Down", "KP_Add", "Down"});
  std::this_thread::sleep_for(200ms);
  x.send_close(*window);
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_EQ(program.err(), "");

  const std::string keys = read_file(saved);
  EXPECT_EQ(keys.rfind("# velmic-a: ", 0), 0u) << keys;
  auto lines_of = [&](const char* code) {
    size_t n = 0;
    for (size_t at = keys.find(code); at != std::string::npos; at = keys.find(code, at + 1)) ++n;
    return n;
  };
  EXPECT_GE(lines_of(":4D\n"), 6u) << "Right held repeats:\n" << keys;
  EXPECT_EQ(lines_of(":48\n"), 1u) << "Up once; nothing passed on for Ctrl+Up:\n" << keys;
  EXPECT_EQ(lines_of(":4E\n"), 4u) << keys;
  EXPECT_NE(keys.find("# ended from outside\n"), std::string::npos) << keys;

  EXPECT_TRUE(test::replay_shows(VELMIC_A_PATH, saved, shown));
}

}  // namespace
}  // namespace velmic
