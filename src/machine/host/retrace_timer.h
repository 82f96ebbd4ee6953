// The retrace of a display that gives none: a sleeping timer at the refresh
// rate of the VGA's mode 13h, and the clocks it and the backends read.
#pragma once

#include <cstdint>

namespace velmic {

// Mode 13h scans 449 lines of 800 dots at 25.175 MHz: 70.086 Hz.
inline constexpr int64_t VGA_DOTS_PER_FRAME = 800LL * 449;
inline constexpr int64_t VGA_DOT_CLOCK_HZ = 25'175'000;
inline constexpr int64_t VGA_RETRACE_PERIOD_NS = VGA_DOTS_PER_FRAME * 1'000'000'000 / VGA_DOT_CLOCK_HZ;
// The same period unrounded, for a clock in milliseconds (the page's).
inline constexpr double VGA_RETRACE_PERIOD_MS =
    static_cast<double>(VGA_DOTS_PER_FRAME * 1000) / static_cast<double>(VGA_DOT_CLOCK_HZ);

// Ticks every VGA_RETRACE_PERIOD_NS from the first wait; wait() sleeps until
// the next tick, or returns at once when called on one. A frame that misses
// a tick waits for the following one, as on the VGA.
class RetraceTimer {
 public:
  void wait();

 private:
  int64_t first_tick_ns_ = -1;  // monotonic_ns() of tick 0
};

// The system's monotonic clock (CLOCK_MONOTONIC; Windows' performance
// counter) and the process's CPU time, in nanoseconds.
int64_t monotonic_ns();
int64_t process_cpu_ns();
// Sleeps until monotonic_ns() has reached `when` (at once if it has).
void sleep_until_ns(int64_t when);

}  // namespace velmic
