// The Windows program's window from outside: run under Wine on a virtual X
// server of the test's own, under a window manager (Wine's windows take the
// keyboard only from one), and held to the Linux program. A capture shows a
// frame the program presented, at 4:3; arrows typed with xdotool steer the
// light, each changed frame explained as the step of a key (key_steps.h);
// Esc, the close button and Ctrl+C end it with the report; it runs at the
// VGA's 70 Hz from the Windows form of the retrace timer; a session saved
// in one system's window replays headless on the other to the same frames.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "build_kind.h"
#include "child_process.h"
#include "dumps.h"
#include "frame_stream.h"
#include "key_steps.h"
#include "machine/host/retrace_timer.h"
#include "report.h"
#include "run_process.h"
#include "types.h"
#include "window_run.h"
#include "wine_run.h"
#include "x_client.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using namespace test;

class WineWindowRun : public WindowRun {
 public:
  void SetUp() override {
    std::string why;
    windows_a_ = windows_program(Variant::A, why);
    windows_b_ = windows_program(Variant::B, why);
    if (windows_a_.empty() || windows_b_.empty()) GTEST_SKIP() << why;
    WindowRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    wine_.emplace(display_.name());
    const std::string openbox = find_in_path("openbox");
    ASSERT_FALSE(openbox.empty()) << "openbox is needed: Wine's windows take keys only under a window manager";
    manager_.emplace(openbox, std::vector<std::string>{"--sm-disable"}, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    ASSERT_TRUE(x.wait_for_window_manager()) << "openbox did not start: " << manager_->err();
  }

  // The program's window, shown and given the keyboard as a click on it
  // would (the window manager's active window).
  std::optional<XWindow> window_of(XClient& x, Child& program) {
    const auto window = x.wait_for_window(program.pid(), 30s);
    if (window) type({"windowactivate", "--sync", std::to_string(*window)});
    return window;
  }

  // Why no window was found.
  static std::string no_window(Child& program) {
    return program.running() ? "no window while it runs" : "it ended: " + program.err();
  }

  // Waits until `window` is `size`; its size then.
  static std::pair<int, int> settled_size(XClient& x, XWindow window, std::pair<int, int> size) {
    for (int i = 0; i < 500 && x.size(window) != size; ++i) std::this_thread::sleep_for(10ms);
    return x.size(window);
  }

  std::string windows_a_, windows_b_;
  std::optional<WineServer> wine_;  // ended before the display
  std::optional<Child> manager_;
};

TEST_F(WineWindowRun, ShowsAPresentedFrameAt4By3) {
  struct Step {
    std::pair<int, int> size;  // the window's size, asked for after the first
    Rect picture;              // where the picture must be
  };
  struct Run {
    const char* what;
    std::string program;
    Variant variant;
    std::vector<Step> steps;
  };
  // Sizes where no pixel centre falls on the edge between two screen pixels,
  // so that any correct nearest-neighbour sampler gives the same picture.
  const Step start{{960, 720}, {0, 0, 960, 720}};
  const Step wide{{800, 480}, {80, 0, 640, 480}};
  const Step tall{{640, 600}, {0, 60, 640, 480}};
  const Run runs[] = {
      {"variant A", windows_a_, Variant::A, {start, wide, tall}},
      {"variant B", windows_b_, Variant::B, {start}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    FrameStream stream;
    Child program(run.program, {"--scale", "nearest", "--dump", stream.path()}, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    const auto window = window_of(x, program);
    ASSERT_TRUE(window) << no_window(program);
    for (const Step& step : run.steps) {
      if (&step != &run.steps.front()) x.resize(*window, step.size.first, step.size.second);
      ASSERT_EQ(settled_size(x, *window, step.size), step.size);
      // Wine hands the new size on to the program in its own time: looked
      // at until it shows a presented frame, for at most 5 s.
      std::optional<std::string> nearest;
      for (const auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
        stream.after(5);
        const Capture shown = x.capture(*window);
        const size_t presented = stream.after(2);  // the frame shown has reached the stream
        nearest = no_presented_frame_in(shown, stream, presented, step.picture, colours_of(run.variant));
        if (!nearest) break;
      }
      EXPECT_FALSE(nearest) << step.size.first << "x" << step.size.second
                            << ": no presented frame matches; the last " << *nearest;
    }
    type({"key", "Escape"});
    EXPECT_EQ(program.wait(20s), 1) << program.err();
    EXPECT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
  }
}

// The keys are typed through the X server in phases, one kind of key each;
// every frame the window presented that differs from the Linux headless
// program's must be the step of the phase's key.
TEST_F(WineWindowRun, ArrowsAndKeypadSteerTheLightModifiersDoNot) {
  FrameStream stream;
  Child program(windows_a_, {"--scale", "nearest", "--dump", stream.path()}, environment());
  XClient x(display_.name());
  ASSERT_TRUE(x.connected());
  ASSERT_TRUE(window_of(x, program)) << no_window(program);
  stream.after(3);

  std::vector<KeyPhase> phases;
  auto phase = [&](const std::vector<std::string>& keys, std::optional<uint8_t> scan) {
    KeyPhase p{keys.front() + (keys.size() > 1 ? " x" + std::to_string(keys.size()) : ""), scan};
    p.presses = static_cast<int>(keys.size());
    p.from = stream.count() - 1;
    std::vector<std::string> args{"key", "--delay", "80"};
    args.insert(args.end(), keys.begin(), keys.end());
    type(args);
    p.to = stream.after(10);
    phases.push_back(p);
  };
  phase(std::vector<std::string>(4, "Left"), 0x4B);
  phase({"Right"}, 0x4D);
  phase({"Up"}, 0x48);
  phase({"Down"}, 0x50);
  phase(std::vector<std::string>(3, "KP_Add"), 0x4E);
  phase(std::vector<std::string>(3, "KP_Subtract"), 0x4A);
  phase({"Shift_L", "Control_L", "Alt_L", "Caps_Lock", "Caps_Lock"}, std::nullopt);
  ASSERT_TRUE(program.running()) << "a modifier or a lock key ended the run";

  type({"key", "Escape"});
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
  EXPECT_EQ(program.err(), "");

  ASSERT_EQ(explain_by_key_steps(VELMIC_A_PATH, stream.frames(), phases), "");
  for (const KeyPhase& p : phases) {
    SCOPED_TRACE(p.name);
    if (!p.scan) continue;
    // One step per press at most: two presses within one frame take one.
    EXPECT_GE(p.steps, 1);
    EXPECT_LE(p.steps, p.presses);
  }
}

TEST_F(WineWindowRun, EscTheCloseButtonAndCtrlCEndItWithTheReport) {
  using End = std::function<void(WineWindowRun&, XClient&, XWindow, Child&)>;
  const struct {
    const char* what;
    End end;
  } cases[] = {
      {"Esc", [](WineWindowRun& t, XClient&, XWindow, Child&) { t.type({"key", "Escape"}); }},
      {"the close button", [](WineWindowRun&, XClient& x, XWindow w, Child&) { x.send_close(w); }},
      {"Ctrl+C (SIGINT, to Wine)", [](WineWindowRun&, XClient&, XWindow, Child& p) { kill(p.pid(), SIGINT); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameStream stream;
    Child program(windows_a_, {"--scale", "nearest", "--dump", stream.path()}, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    const auto window = window_of(x, program);
    ASSERT_TRUE(window) << no_window(program);
    stream.after(5);
    c.end(*this, x, *window, program);
    EXPECT_EQ(program.wait(20s), 1) << program.err();
    EXPECT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
    EXPECT_EQ(program.err(), "");
  }
}

// Wine's virtual X server gives no vsync: the frames come from the retrace
// timer (a waitable timer on Windows), at the VGA's rate, and the report
// says so. The rate is held to the figure in an optimised build only
// (build_kind.h), as on Linux; none may ever be faster.
TEST_F(WineWindowRun, RunsAtTheVgaRate) {
  constexpr double VGA_HZ = 1e9 / VGA_RETRACE_PERIOD_NS;
  FrameStream stream;
  Child program(windows_a_, {"--scale", "nearest", "--dump", stream.path()}, environment());
  XClient x(display_.name());
  ASSERT_TRUE(x.connected());
  ASSERT_TRUE(window_of(x, program)) << no_window(program);
  stream.after(70);  // past the start-up
  const size_t frames0 = stream.count();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(4s);
  const double rate = static_cast<double>(stream.count() - frames0) /
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("the Windows window under Wine: %.2f frames/s\n", rate);
  if (TIMED) {
    EXPECT_NEAR(rate, VGA_HZ, VGA_HZ * 0.02);
  }
  EXPECT_LT(rate, VGA_HZ * 1.02);
  type({"key", "Escape"});
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  ASSERT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
  if (TIMED) {
    EXPECT_NEAR(test::reported_rate(program.out()), 69.99, 69.99 * 0.02) << program.out();
  }
  EXPECT_LT(test::reported_rate(program.out()), 72.0) << program.out();
}

// A session steered in a window and saved with --save-keys, replayed
// headless from that file on the other system, gives the very frames the
// window showed: typed keys, a held key's repeats, and the close button that
// ended it, in the frame it came. Both ways: Windows to Linux, Linux to
// Windows.
TEST_F(WineWindowRun, SavedSessionsReplayOnTheOtherSystemToTheSameFrames) {
  const struct {
    const char* what;
    std::string window, replay;
  } ways[] = {
      {"saved in the Windows window, replayed on Linux", windows_a_, VELMIC_A_PATH},
      {"saved in the Linux window, replayed on Windows", VELMIC_A_PATH, windows_a_},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.what);
    const std::string saved = fresh_path("session.keys"), shown = fresh_path("window.raw");
    Child program(way.window, {"--save-keys", saved, "--dump", shown}, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    const auto window = window_of(x, program);
    ASSERT_TRUE(window) << no_window(program);
    std::this_thread::sleep_for(300ms);
    type({"key", "--delay", "60", "Left", "Left", "KP_Add", "KP_Add", "KP_Subtract", "Up"});
    type({"keydown", "Right"});
    std::this_thread::sleep_for(900ms);
    type({"keyup", "Right"});
    type({"key", "--delay", "60", "ctrl+Up", "KP_Add", "Down"});
    std::this_thread::sleep_for(200ms);
    x.send_close(*window);
    EXPECT_EQ(program.wait(20s), 1) << program.err();
    EXPECT_EQ(program.err(), "");

    const std::string keys = read_file(saved);
    EXPECT_EQ(keys.rfind("# velmic-a: ", 0), 0u) << keys;
    EXPECT_NE(keys.find("# ended from outside\n"), std::string::npos) << keys;
    size_t repeats = 0;  // Right held
    for (size_t at = keys.find(":4D\n"); at != std::string::npos; at = keys.find(":4D\n", at + 1)) ++repeats;
    EXPECT_GE(repeats, 6u) << keys;

    EXPECT_TRUE(replay_shows(way.replay, saved, shown));
  }
}

}  // namespace
}  // namespace velmic
