// The 70 Hz retrace timer of the host: it sleeps to each VGA refresh, and a
// frame that misses one waits for the next.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "machine/host/retrace_timer.h"

namespace velmic {
namespace {

TEST(RetraceTimer, SleepsToTheVgaRefresh) {
  EXPECT_EQ(VGA_RETRACE_PERIOD_NS, 14'268'123);  // 70.086 Hz
  RetraceTimer timer;
  const int64_t start = monotonic_ns();  // at most tick 0, which the first wait sets
  const int64_t cpu_start = process_cpu_ns();
  timer.wait();
  constexpr int TICKS = 21;  // 0.3 s
  for (int i = 0; i < TICKS; ++i) timer.wait();
  const int64_t wall = monotonic_ns() - start;
  const int64_t cpu = process_cpu_ns() - cpu_start;
  EXPECT_GE(wall, TICKS * VGA_RETRACE_PERIOD_NS);
  EXPECT_LT(wall, (TICKS + 10) * VGA_RETRACE_PERIOD_NS);
  EXPECT_LT(cpu, wall / 10) << "the wait must sleep";
}

TEST(RetraceTimer, AFrameThatMissesATickWaitsForTheNext) {
  RetraceTimer timer;
  const int64_t start = monotonic_ns();  // at most tick 0
  timer.wait();
  // 1.5 periods of work: tick 1 is missed, the wait ends at tick 2.
  std::this_thread::sleep_for(std::chrono::nanoseconds(VGA_RETRACE_PERIOD_NS * 3 / 2));
  timer.wait();
  const int64_t waited_to = monotonic_ns() - start;
  EXPECT_GE(waited_to, 2 * VGA_RETRACE_PERIOD_NS);
  EXPECT_LT(waited_to, 4 * VGA_RETRACE_PERIOD_NS);
}

}  // namespace
}  // namespace velmic
