// The fixture of the window's tests from outside: a virtual X server of the
// test's own, the program's environment on it, and xdotool to type keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "run_process.h"
#include "virtual_display.h"

namespace velmic::test {

// Mesa's software OpenGL, once it has drawn, and SDL's Wayland driver keep
// memory that the leak checker of a sanitizer build cannot tell from ours:
// for those runs it is off.
inline std::string without_leak_check() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
}

class WindowRun : public ::testing::Test {
 public:
  void SetUp() override {
    std::string why;
    if (!display_.start(why, screen_)) GTEST_SKIP() << "no virtual X server: " << why;
    xdotool_ = find_in_path("xdotool");
    ASSERT_FALSE(xdotool_.empty()) << "xdotool is needed to type keys";
  }

  // The environment of the program: this one's, on the virtual display.
  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> ours{"DISPLAY=" + display_.name()};
    ours.insert(ours.end(), extra.begin(), extra.end());
    return environment_with({"WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_RENDER_DRIVER="}, ours);
  }

  // xdotool, on the virtual display.
  void type(const std::vector<std::string>& args) {
    setenv("DISPLAY", display_.name().c_str(), 1);
    const auto r = run_process(xdotool_, args, 20000);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  std::string screen_ = "1280x1024x24";  // the virtual server's screen
  VirtualDisplay display_;
  std::string xdotool_;
};

}  // namespace velmic::test
