// The window remembers how it was left where the settings let it: a run
// resized and moved starts the next one at that size and place; without
// remember-window the next run neither reads nor writes the memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "run_process.h"
#include "window_run.h"
#include "written_files.h"
#include "x_client.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using namespace test;

class WindowMemory : public WindowRun {
 protected:
  std::string config_ = fresh_path("memory-config");
  std::string state_ = fresh_path("memory-state");
  std::string memory_ = state_ + "/velmic/window.conf";

  void SetUp() override {
    WindowRun::SetUp();
    std::filesystem::create_directories(config_ + "/velmic");
    written("memory-config/velmic/velmic.conf", "remember-window = yes\n");
  }

  std::vector<std::string> home() const {
    return environment_with({"WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_RENDER_DRIVER=", "XDG_CONFIG_HOME=",
                             "XDG_STATE_HOME="},
                            {"DISPLAY=" + display_.name(), "XDG_CONFIG_HOME=" + config_, "XDG_STATE_HOME=" + state_});
  }

  // "X=100 Y=80": where the window is on the screen, as xdotool tells it.
  std::string place_of(XWindow window) {
    setenv("DISPLAY", display_.name().c_str(), 1);
    const auto r = run_process(xdotool_, {"getwindowgeometry", "--shell", std::to_string(window)}, 20000);
    std::string place;
    for (const char* key : {"X=", "Y="}) {
      const size_t at = r.out.find(std::string("\n") + key);
      if (at != std::string::npos) place += (place.empty() ? "" : " ") + r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    }
    return place;
  }

  // Runs the program until its window is there, does `act` on it, then ends it with Esc.
  template <typename Act>
  void run(const std::vector<std::string>& args, Act act) {
    Child program(VELMIC_A_PATH, args, home());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    const auto window = x.wait_for_window(program.pid());
    ASSERT_TRUE(window) << program.err();
    act(x, *window);
    x.focus(*window);
    type({"key", "Escape"});
    EXPECT_EQ(program.wait(20s), 1) << program.err();
    EXPECT_EQ(program.err(), "");
  }
};

TEST_F(WindowMemory, ARunResizedAndMovedStartsTheNextAtThatSizeAndPlace) {
  run({}, [&](XClient& x, XWindow w) {
    EXPECT_EQ(x.size(w), (std::pair{960, 720}));
    x.resize(w, 800, 600);
    type({"windowmove", std::to_string(w), "100", "80"});
    std::this_thread::sleep_for(500ms);  // for the window's events to come
  });
  EXPECT_EQ(read_file(memory_),
            "# velmic-a: the window as the last run left it, read with remember-window = yes.\n"
            "# Written at the end of each such run; delete the file to forget it.\n"
            "window-size = 800x600\nwindow-place = 100,80\nfullscreen = no\n");
  EXPECT_FALSE(leftover_temporaries(memory_));
  run({}, [&](XClient& x, XWindow w) {
    EXPECT_EQ(x.size(w), (std::pair{800, 600}));
    EXPECT_EQ(place_of(w), "X=100 Y=80");
  });
  // The command line wins over the memory, as over the file.
  run({"--window-size", "640x480"}, [&](XClient& x, XWindow w) { EXPECT_EQ(x.size(w), (std::pair{640, 480})); });
  EXPECT_NE(read_file(memory_).find("window-size = 640x480\n"), std::string::npos);
}

TEST_F(WindowMemory, WithoutRememberWindowItIsNeitherReadNorWritten) {
  std::filesystem::create_directories(state_ + "/velmic");
  written("memory-state/velmic/window.conf", "window-size = 800x600\n");
  run({"--no-config"}, [&](XClient& x, XWindow w) {
    EXPECT_EQ(x.size(w), (std::pair{960, 720}));
    x.resize(w, 700, 500);
    std::this_thread::sleep_for(300ms);
  });
  EXPECT_EQ(read_file(memory_), "window-size = 800x600\n");
}

}  // namespace
}  // namespace velmic
