// The window's pace and cost where vsync does not pace it (a virtual X
// server): frames at the VGA's rate from a timer that sleeps.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "build_kind.h"
#include "child_process.h"
#include "frame_stream.h"
#include "machine/host/retrace_timer.h"
#include "process_stats.h"
#include "report.h"
#include "window_run.h"
#include "x_client.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using namespace test;
using Clock = std::chrono::steady_clock;

// Xvfb gives no vsync: the frames come from the 70.086 Hz timer, by default
// and with --display-rate alike, and each is presented as it comes.
TEST_F(WindowRun, SleepsAtTheVgaRateWhereVsyncDoesNotPace) {
  // Unoptimised or instrumented code spends far more on each frame: its CPU
  // use says nothing of the program's, and frames that overrun a tick wait
  // for the next one (build_kind.h). It must still never run faster than the
  // VGA.
  constexpr double VGA_HZ = 1e9 / VGA_RETRACE_PERIOD_NS;
  for (const char* timing : {"", "--display-rate"}) {
    SCOPED_TRACE(timing);
    FrameStream stream;
    std::vector<std::string> args{"--dump", stream.path()};
    if (*timing) args.push_back(timing);
    Child program(VELMIC_A_PATH, args, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    ASSERT_TRUE(x.wait_for_window(program.pid())) << program.err();
    stream.after(70);  // past the start-up and the first vsync check
    const size_t frames0 = stream.count();
    const int64_t cpu0 = cpu_ns_of(program.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(5s);
    const double cpu = static_cast<double>(cpu_ns_of(program.pid()) - cpu0) / 1e9;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rate = static_cast<double>(stream.count() - frames0) / wall;
    const double share = 100 * cpu / wall;
    std::printf("window %s: %.2f frames/s, %.1f%% of one core\n", *timing ? timing : "(default)", rate, share);
    if (TIMED) {
      if (!*timing) {
        EXPECT_LE(share, 5.0);  // the default timing's promise
      }
      EXPECT_NEAR(rate, VGA_HZ, VGA_HZ * 0.02);
    }
    EXPECT_LT(rate, VGA_HZ * 1.02);
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(20s), 1) << program.err();
    ASSERT_TRUE(std::regex_match(program.out(), test::REPORT)) << program.out();
    if (TIMED) {
      EXPECT_NEAR(test::reported_rate(program.out()), 69.99, 69.99 * 0.02) << program.out();
    }
    EXPECT_LT(test::reported_rate(program.out()), 72.0) << program.out();
  }
}

}  // namespace
}  // namespace velmic
