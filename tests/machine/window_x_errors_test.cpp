// An error the X server reports about a request of the window's process
// (here: a window that is gone) does not end the process, as Xlib's own
// handler (and SDL's, which calls it) would, before the run's files are
// written: it is one line on standard error, and the run goes on. Under a
// window manager, full screen ending gives such an error now and then
// (BadWindow in X_TranslateCoords, as openbox takes its frame away).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "machine/host/break_signals.h"
#include "machine/host/ticker.h"
#include "machine/window/sdl_window.h"
#include "run_process.h"
#include "virtual_display.h"

// Last: its macros (None, Status, True) would clash with what comes before.
#include <X11/Xlib.h>

namespace velmic {
namespace {

using namespace std::chrono_literals;

TEST(WindowXErrors, AnErrorAboutAGoneWindowDoesNotEndTheProcess) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.start(why)) GTEST_SKIP() << "no virtual X server: " << why;
  const std::string err_path = test::fresh_path("x-errors.err");
  const pid_t pid = fork();
  if (pid == 0) {
    // The child: standard error into a file; the window opened as the
    // program opens it; then two requests about a window that does not
    // exist, on a connection of its own (the error handler is the process's).
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    setenv("DISPLAY", display.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::string error;
    const auto window = SdlWindow::open(Options{}, error);
    if (!window) _exit(3);
    ::Display* x = XOpenDisplay(display.name().c_str());
    if (x == nullptr) _exit(4);
    for (int i = 0; i < 2; ++i) {
      int x_at = 0, y_at = 0;
      Window child = 0;
      XTranslateCoordinates(x, 0x3fffffe, DefaultRootWindow(x), 0, 0, &x_at, &y_at, &child);
      XSync(x, False);
    }
    _exit(0);  // still here
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  for (int i = 0; i < 2000 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the child did not end";
  }
  const std::string err = test::read_file(err_path);
  ASSERT_TRUE(WIFEXITED(status)) << err;
  ASSERT_NE(WEXITSTATUS(status), 3) << "no window: " << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the X error ended the process: " << err;
  // One line for the first error, none for the second.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("X error ignored: BadWindow"), std::string::npos) << err;
}

}  // namespace
}  // namespace velmic
