// Every way out of the window: keys and the close button end the run once
// through the exit sequence; no display to open is one line and exit code
// 2. The break signals are host_break_signals_test's, over every backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "frame_stream.h"
#include "report.h"
#include "run_process.h"
#include "window_run.h"
#include "x_client.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using namespace test;

TEST_F(WindowRun, EveryWayOutRunsTheExitSequence) {
  using End = std::function<void(WindowRun&, XClient&, XWindow, Child&)>;
  auto key = [](const char* name) -> End { return [name](WindowRun& t, XClient&, XWindow, Child&) { t.type({"key", name}); }; };
  struct Case {
    const char* what;
    End end;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"Esc", key("Escape"), {}},
      {"Enter", key("Return"), {}},
      {"a letter", key("q"), {}},
      {"a key the PC keyboard lacks", key("XF86AudioPlay"), {}},
      {"Ctrl+Left, 73h to the program", key("ctrl+Left"), {}},
      {"the close button", [](WindowRun&, XClient& x, XWindow w, Child&) { x.send_close(w); }, {}},
      {"Esc, full screen", key("Escape"), {"--fullscreen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameStream stream;
    std::vector<std::string> args{"--dump", stream.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child program(VELMIC_A_PATH, args, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    const auto window = x.wait_for_window(program.pid());
    ASSERT_TRUE(window) << program.err();
    x.focus(*window);
    stream.after(5);
    c.end(*this, x, *window, program);
    EXPECT_EQ(program.wait(20s), 1) << program.err();
    EXPECT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
    EXPECT_EQ(program.err(), "");
  }
}

// A display nobody serves: a window nobody could see is a failure, unless
// SDL_VIDEODRIVER asks for a driver that shows nothing on purpose.
struct NoDisplayCase {
  const char* name;
  std::vector<std::string> env;  // besides DISPLAY naming no server
  int exit_code;
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

const NoDisplayCase NO_DISPLAY_CASES[] = {
    // SDL would fall back to its off-screen driver: the run went on unseen.
    {"NoDriverNamed", {}, 2},
    {"X11Named", {"SDL_VIDEODRIVER=x11"}, 2},
    {"OffScreenNamed", {"SDL_VIDEODRIVER=offscreen"}, 1},
};

class WindowNoDisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(WindowNoDisplay, OneLineAndExitCode2UnlessADriverThatShowsNothingIsAsked) {
  const NoDisplayCase& c = GetParam();
  int number = 990;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  std::vector<std::string> set{"DISPLAY=:" + std::to_string(number)};
  set.insert(set.end(), c.env.begin(), c.env.end());
  const std::vector<std::string> env = environment_with({"WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, set);
  const std::string dump = fresh_path("never.raw");
  Child program(VELMIC_A_PATH, {"--frames", "5", "--dump", dump}, env);
  EXPECT_EQ(program.wait(20s), c.exit_code) << program.err();
  const std::string err = program.err();
  if (c.exit_code == 1) {
    EXPECT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
    EXPECT_EQ(read_file(dump).size(), 5u * SCREEN_BYTES);
    return;
  }
  EXPECT_EQ(program.out(), "");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("window"), std::string::npos) << err;
  EXPECT_NE(err.find("DISPLAY=:" + std::to_string(number)), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dump));
}

INSTANTIATE_TEST_SUITE_P(Drivers, WindowNoDisplay, testing::ValuesIn(NO_DISPLAY_CASES),
                         [](const testing::TestParamInfo<NoDisplayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmic
