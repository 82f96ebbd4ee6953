// The terminal backend's keys in a real terminal: typed through tmux, one
// key a phase, ten frames apart. Afterwards every frame that changed must be
// the step of the key typed in its phase (key_steps.h); the scan code each
// key must give is what the shared BIOS table says for its press.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frame_stream.h"
#include "key_steps.h"
#include "machine/keys/bios_keys.h"
#include "tmux_pane.h"
#include "types.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using test::FrameStream;
using test::KeyPhase;
using test::PaneRun;
using test::Pixels;

TEST(TerminalPaneKeys, ArrowsAndKeypadSteerTheLightModifiersAloneDoNothing) {
  FrameStream stream("terminal-frames.fifo");
  PaneRun run(80, 25, VELMIC_A_PATH, {"--terminal", "--dump", stream.path()});
  if (!run.ok()) GTEST_SKIP() << run.why();
  ASSERT_TRUE(test::wait_until_drawing(run));
  stream.after(3);

  const std::vector<uint8_t> controls{0x4B, 0x4D, 0x48, 0x50, 0x4E, 0x4A};
  std::vector<KeyPhase> phases;
  auto phase = [&](const std::string& name, const KeyPress& press, const std::function<void()>& type) {
    KeyPhase p{name, bios_keystroke(press)};
    p.from = stream.count() - 1;
    type();
    p.to = stream.after(10);
    phases.push_back(p);
    return phases.size() - 1;
  };
  auto key = [&](const char* name) { return [&run, name] { run.tmux().keys({name}); }; };
  auto bytes = [&](const char* text) { return [&run, text] { run.tmux().literal(text); }; };
  const auto left = phase("Left", {0x4B, true}, key("Left"));
  phase("Right", {0x4D, true}, key("Right"));
  phase("Up", {0x48, true}, key("Up"));
  phase("Down", {0x50, true}, key("Down"));
  phase("keypad +", {0x4E}, key("KP+"));
  phase("keypad -", {0x4A}, key("KP-"));
  phase("keypad 4", {0x4B}, key("KP4"));
  phase("keypad 6", {0x4D}, key("KP6"));
  phase("keypad 8", {0x48}, key("KP8"));
  phase("keypad 2", {0x50}, key("KP2"));
  // Shift, Ctrl and Alt alone, as terminals that report them send them.
  phase("Shift alone", {}, bytes("\x1b[57441u"));
  phase("Ctrl alone", {}, bytes("\x1b[57442;5u"));
  phase("Alt alone", {}, bytes("\x1b[57443;3u"));
  // With modifiers, whatever the BIOS makes of them; last, as they may end the run.
  const bool ends_steering = [&] {
    for (const auto& [name, press] : {std::pair{"S-Left", KeyPress{0x4B, true, true}},
                                      std::pair{"C-Left", KeyPress{0x4B, true, false, true}}}) {
      const auto scan = bios_keystroke(press);
      phase(std::string(name), press, key(name));
      if (scan && std::find(controls.begin(), controls.end(), *scan) == controls.end()) return true;
    }
    return false;
  }();
  const bool ended = !run.running() || ends_steering;
  if (!ended) {
    ASSERT_TRUE(run.running()) << "a key that steers or does nothing ended the run";
    run.tmux().keys({"q"});
  }
  EXPECT_EQ(run.wait(20s), 1);

  const std::vector<Pixels> shown = stream.frames();
  ASSERT_EQ(test::explain_by_key_steps(VELMIC_A_PATH, shown, phases), "");
  for (const KeyPhase& p : phases) {
    SCOPED_TRACE(p.name);
    const bool steers = p.scan && std::find(controls.begin(), controls.end(), *p.scan) != controls.end();
    EXPECT_EQ(p.steps, steers ? 1 : 0);
  }
  // The light's marker, at the centre until then, has moved left along its row.
  test::expect_marker_moved_left(shown[phases[left].from], shown[phases[left].to - 1]);
}

}  // namespace
}  // namespace velmic
