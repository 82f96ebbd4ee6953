// Every way out of the window: keys, the close button and every break
// signal, alone or several at once, end the run once through the exit
// sequence; no display to open is one line and exit code 2.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "frame_stream.h"
#include "report.h"
#include "run_process.h"
#include "virtual_display.h"
#include "window_run.h"
#include "written_files.h"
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
      {"SIGINT", [](WindowRun&, XClient&, XWindow, Child& p) { kill(p.pid(), SIGINT); }, {}},
      {"SIGTERM", [](WindowRun&, XClient&, XWindow, Child& p) { kill(p.pid(), SIGTERM); }, {}},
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

// Environment variables set for one scope, then put back.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(WindowExitPaths, EveryBreakSignalAndTwoAtOnceEndTheRunOnce) {
  // The window's own tests cover the keys, the close button, SIGINT and
  // SIGTERM alone; these are the rest.
  test::VirtualDisplay display;
  std::string why;
  if (!display.start(why)) GTEST_SKIP() << why;
  ScopedEnv env;
  env.set("DISPLAY", display.name().c_str());
  env.set("WAYLAND_DISPLAY", nullptr);
  env.set("SDL_VIDEODRIVER", "x11");
  constexpr int WINDOW_UP_MS = 1500;  // the window open and frames running
  struct Case {
    const char* what;
    std::vector<SignalAt> signals;
  };
  const Case cases[] = {
      {"SIGHUP", {{SIGHUP, WINDOW_UP_MS}}},
      {"SIGINT and SIGTERM at once", {{SIGINT, WINDOW_UP_MS}, {SIGTERM, WINDOW_UP_MS}}},
      {"SIGHUP, SIGINT, SIGTERM a millisecond apart",
       {{SIGHUP, WINDOW_UP_MS}, {SIGINT, WINDOW_UP_MS + 1}, {SIGTERM, WINDOW_UP_MS + 2}}},
  };
  for (const Case& c : cases) {
    const std::string screenshot = fresh_path("window.png");
    const auto r = run_process(VELMIC_A_PATH, {"--screenshot", screenshot}, 30000, c.signals);
    EXPECT_EQ(r.exit_code, 1) << c.what << ": " << r.err;
    EXPECT_TRUE(std::regex_match(r.out, test::REPORT)) << c.what << ": " << r.out;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_LT(r.elapsed_ms - WINDOW_UP_MS, 3000) << c.what;
    EXPECT_TRUE(test::whole_png(read_file(screenshot))) << c.what;
    EXPECT_FALSE(test::leftover_temporaries(screenshot)) << c.what;
  }
}

}  // namespace
}  // namespace velmic
