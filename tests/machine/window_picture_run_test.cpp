// The window from outside, on a virtual X server of the test's own: what the
// server shows is compared with the frames the program presented (its
// --dump, read through a FIFO while it runs), at the window's sizes, under a
// window manager, full screen, and on a Wayland desktop at a scale of 1 and 2.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "dumps.h"
#include "frame_stream.h"
#include "report.h"
#include "run_process.h"
#include "window_run.h"
#include "x_client.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using namespace test;
using Clock = std::chrono::steady_clock;

TEST_F(WindowRun, ShowsThePresentedFramesScaledTo4By3AndLetterboxed) {
  struct Step {
    std::optional<std::pair<int, int>> resize;  // the window's new size, if any
    int width, height;                           // the window
    Rect picture;                                // where the picture must be
  };
  struct Run {
    const char* what;
    const char* program;
    Variant variant;
    std::vector<std::string> env;
    std::vector<Step> steps;
  };
  // Sizes where no pixel centre falls on the edge between two screen pixels,
  // so that any correct nearest-neighbour sampler gives the same picture.
  const Step start{{}, 960, 720, {0, 0, 960, 720}};
  const Step wide{std::pair{800, 480}, 800, 480, {80, 0, 640, 480}};
  const Step tall{std::pair{640, 600}, 640, 600, {0, 60, 640, 480}};
  const std::string mesa_leaks = without_leak_check();
  const Run runs[] = {
      {"variant A", VELMIC_A_PATH, Variant::A, {}, {start, wide, tall}},
      {"variant B", VELMIC_B_PATH, Variant::B, {}, {start, tall}},
      {"OpenGL renderer", VELMIC_A_PATH, Variant::A, {"SDL_RENDER_DRIVER=opengl", mesa_leaks}, {start, wide}},
      {"SDL's software renderer", VELMIC_A_PATH, Variant::A, {"SDL_RENDER_DRIVER=software", mesa_leaks}, {start, tall}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    FrameStream stream;
    Child program(run.program, {"--scale", "nearest", "--dump", stream.path()}, environment(run.env));
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    const auto window = x.wait_for_window(program.pid());
    ASSERT_TRUE(window) << program.err();
    x.focus(*window);
    const auto colours = colours_of(run.variant);
    for (const Step& step : run.steps) {
      if (step.resize) x.resize(*window, step.resize->first, step.resize->second);
      for (int i = 0; i < 500 && x.size(*window) != std::pair{step.width, step.height}; ++i)
        std::this_thread::sleep_for(10ms);
      ASSERT_EQ(x.size(*window), (std::pair{step.width, step.height}));
      stream.after(5);  // drawn at the new size
      const Capture shown = x.capture(*window);
      const size_t presented = stream.after(2);  // the frame shown has reached the stream
      ASSERT_EQ(shown.width, step.width);
      ASSERT_EQ(shown.height, step.height);
      const auto nearest = no_presented_frame_in(shown, stream, presented, step.picture, colours);
      EXPECT_FALSE(nearest) << step.width << "x" << step.height << ": no presented frame matches; the last "
                            << *nearest;
    }
    type({"key", "Escape"});
    EXPECT_EQ(program.wait(20s), 1) << program.err();
  }
}

// Each variant's window is titled with its program's name, as its class is
// (the desktop entries' StartupWMClass).
TEST_F(WindowRun, EachVariantIsTitledWithItsProgramsName) {
  for (const auto& [path, name] : {std::pair{VELMIC_A_PATH, "velmic-a"}, std::pair{VELMIC_B_PATH, "velmic-b"}}) {
    SCOPED_TRACE(name);
    Child program(path, {}, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    const auto window = x.wait_for_window(program.pid());
    ASSERT_TRUE(window) << program.err();
    EXPECT_EQ(x.title_of(*window), name);
    EXPECT_EQ(x.class_of(*window), name);
    x.send_close(*window);
    EXPECT_EQ(program.wait(20s), 1) << program.err();
  }
}

// Under a real window manager (Debian's openbox) on a screen of 1600 x 1000:
// the window is in a frame of the manager's, which decides its size.
class WindowManagerRun : public WindowRun {
 public:
  WindowManagerRun() { screen_ = "1600x1000x24"; }
  void SetUp() override {
    WindowRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string openbox = find_in_path("openbox");
    ASSERT_FALSE(openbox.empty()) << "openbox is needed for the window manager tests";
    manager_.emplace(openbox, std::vector<std::string>{"--sm-disable"}, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    ASSERT_TRUE(x.wait_for_window_manager()) << "openbox did not start: " << manager_->err();
  }

  // Waits until `window` is `width` x `height`; its size then.
  static std::pair<int, int> settled_size(XClient& x, XWindow window, std::pair<int, int> size) {
    for (int i = 0; i < 500 && x.size(window) != size; ++i) std::this_thread::sleep_for(10ms);
    return x.size(window);
  }

  std::optional<Child> manager_;
};

TEST_F(WindowManagerRun, FullScreenFillsTheScreenPillarboxedAt4By3) {
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--scale", "nearest", "--fullscreen", "--dump", stream.path()}, environment());
  XClient x(display_.name());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  ASSERT_EQ(settled_size(x, *window, {1600, 1000}), (std::pair{1600, 1000}));
  stream.after(5);  // drawn at the new size
  const Capture shown = x.capture(*window);
  const size_t presented = stream.after(2);
  const Rect picture{133, 0, 1333, 1000};  // black bars of 133 and 134 pixels
  const auto nearest = no_presented_frame_in(shown, stream, presented, picture, colours_of(Variant::A));
  EXPECT_FALSE(nearest) << "no presented frame matches; the last " << *nearest;
  x.focus(*window);
  type({"key", "Escape"});
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
}

// The window's size as asked; F11 and Alt+Enter switch full screen on and
// off, back to that size; the demo never sees those keys: its frames are
// those of a run without keys.
TEST_F(WindowManagerRun, F11AndAltEnterSwitchFullScreenTheDemoGoesOn) {
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--scale", "nearest", "--window-size", "800x600", "--dump", stream.path()}, environment());
  XClient x(display_.name());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  ASSERT_EQ(settled_size(x, *window, {800, 600}), (std::pair{800, 600}));
  x.focus(*window);
  struct Step {
    const char* keys;  // as xdotool names them
    std::pair<int, int> size;
  };
  const Step steps[] = {
      {"F11", {1600, 1000}}, {"F11", {800, 600}}, {"alt+Return", {1600, 1000}}, {"alt+KP_Enter", {800, 600}},
      {"shift+F11", {1600, 1000}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    type({"key", step.keys});
    ASSERT_EQ(settled_size(x, *window, step.size), step.size);
    stream.after(3);
  }
  EXPECT_TRUE(program.running()) << "a key that switches full screen ended the demo";
  type({"key", "Escape"});
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
  const std::vector<Pixels> shown = stream.frames();
  const std::vector<Pixels> unsteered = headless_frames(VELMIC_A_PATH, shown.size(), {});
  ASSERT_EQ(unsteered.size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) ASSERT_TRUE(shown[i] == unsteered[i]) << "frame " << i + 1 << " differs";
}

TEST_F(WindowManagerRun, ResizedByTheWindowManagerThePictureFollows) {
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--scale", "nearest", "--dump", stream.path()}, environment());
  XClient x(display_.name());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  ASSERT_EQ(settled_size(x, *window, {960, 720}), (std::pair{960, 720}));
  struct Step {
    const char* what;
    std::function<void()> resize;
    std::optional<std::pair<int, int>> size;  // the size it must get; none when the manager decides
  };
  const Step steps[] = {
      {"asked for 800 x 480", [&] { x.resize(*window, 800, 480); }, std::pair{800, 480}},
      {"maximised", [&] { x.maximise(*window); }, std::nullopt},
      {"asked for 640 x 600", [&] { x.unmaximise(*window); x.resize(*window, 640, 600); }, std::pair{640, 600}},
  };
  std::pair<int, int> size = x.size(*window);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.resize();
    if (step.size) {
      size = settled_size(x, *window, *step.size);
      ASSERT_EQ(size, *step.size);
    } else {
      for (int i = 0; i < 500 && x.size(*window) == size; ++i) std::this_thread::sleep_for(10ms);
      std::this_thread::sleep_for(200ms);  // the manager's last word
      size = x.size(*window);
      EXPECT_GT(size.first, 1200) << "not maximised";
    }
    std::printf("%s: %d x %d\n", step.what, size.first, size.second);
    stream.after(5);
    const Capture shown = x.capture(*window);
    const size_t presented = stream.after(2);
    ASSERT_EQ((std::pair{shown.width, shown.height}), size);
    const auto nearest =
        no_presented_frame_in(shown, stream, presented, picture_in(size.first, size.second), colours_of(Variant::A));
    EXPECT_FALSE(nearest) << size.first << "x" << size.second << ": no presented frame matches; the last "
                          << *nearest;
  }
  x.send_close(*window);
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
}


// A Wayland desktop (Weston, shown in a window of the virtual X server) whose
// output is 2240 x 1680 pixels, at a scale factor of 1 and of 2 (high DPI:
// 1120 x 840 in size). The program runs full screen on it through SDL's
// Wayland driver, with Mesa's software OpenGL as the only renderer; each of
// the 2240 x 1680 pixels must show the screen pixel under its centre: at a
// scale of 2 too the picture is drawn at the real pixel size, not at the
// size and enlarged. (7 pixels a column and 8.4 a row: no pixel centre on an
// edge, and a picture of half the size enlarged twice could not give that.)
class WaylandRun : public WindowRun, public ::testing::WithParamInterface<int> {
 public:
  WaylandRun() { screen_ = "2400x1800x24"; }
  void SetUp() override {
    WindowRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string weston = find_in_path("weston");
    ASSERT_FALSE(weston.empty()) << "weston is needed for the Wayland tests";
    runtime_dir_ = fresh_path("wayland");
    ASSERT_TRUE(std::filesystem::create_directory(runtime_dir_));
    std::filesystem::permissions(runtime_dir_, std::filesystem::perms::owner_all);
    // No fades: the picture is on the output as soon as it is presented.
    const std::string config = runtime_dir_ + "/weston.ini";
    std::ofstream(config) << "[shell]\nanimation=none\nstartup-animation=none\nclose-animation=none\n"
                             "focus-animation=none\npanel-position=none\n";
    const int scale = GetParam();
    compositor_.emplace(weston,
                        std::vector<std::string>{"--backend=x11-backend.so", "--width=" + std::to_string(2240 / scale),
                                                 "--height=" + std::to_string(1680 / scale),
                                                 "--scale=" + std::to_string(scale), "--use-pixman",
                                                 "--config=" + config, "--socket=" + SOCKET},
                        environment({"XDG_RUNTIME_DIR=" + runtime_dir_}));
    const auto end = Clock::now() + 20s;
    while (Clock::now() < end && !std::filesystem::exists(runtime_dir_ + "/" + SOCKET))
      std::this_thread::sleep_for(20ms);
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    output_ = x.wait_for_window_named("Weston Compositor");
    ASSERT_TRUE(output_ && std::filesystem::exists(runtime_dir_ + "/" + SOCKET))
        << "weston did not start: " << compositor_->err();
  }

  // The program's environment: Wayland only.
  std::vector<std::string> wayland_environment() const {
    std::vector<std::string> env = environment({"WAYLAND_DISPLAY=" + SOCKET, "XDG_RUNTIME_DIR=" + runtime_dir_,
                                                "SDL_VIDEODRIVER=wayland", without_leak_check()});
    std::erase_if(env, [](const std::string& var) { return var.rfind("DISPLAY=", 0) == 0; });
    return env;
  }

  inline static const std::string SOCKET = "velmic-wayland";
  std::string runtime_dir_;
  std::optional<Child> compositor_;
  std::optional<XWindow> output_;  // the compositor's window on the X server
};

TEST_P(WaylandRun, FullScreenAtTheRealPixelSize) {
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--scale", "nearest", "--fullscreen", "--dump", stream.path()}, wayland_environment());
  XClient x(display_.name());
  ASSERT_EQ(x.size(*output_), (std::pair{2240, 1680}));
  ASSERT_TRUE(stream.wait_for(10)) << program.err();
  // The window goes full screen when the compositor says so: looked at until
  // it shows a presented frame, for at most 5 s.
  std::optional<std::string> nearest;
  for (const auto end = Clock::now() + 5s; Clock::now() < end;) {
    stream.after(5);
    const Capture shown = x.capture(*output_);
    const size_t presented = stream.after(2);
    nearest = no_presented_frame_in(shown, stream, presented, {0, 0, 2240, 1680}, colours_of(Variant::A));
    if (!nearest) break;
  }
  EXPECT_FALSE(nearest) << "no presented frame matches; the last " << *nearest;
  kill(program.pid(), SIGINT);
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
}

INSTANTIATE_TEST_SUITE_P(Scale, WaylandRun, ::testing::Values(1, 2));

}  // namespace
}  // namespace velmic
