#include "machine/host/retrace_timer.h"

#include <cerrno>
#include <ctime>

namespace velmic {

namespace {

int64_t clock_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int64_t monotonic_ns() { return clock_ns(CLOCK_MONOTONIC); }
int64_t process_cpu_ns() { return clock_ns(CLOCK_PROCESS_CPUTIME_ID); }

void RetraceTimer::wait() {
  const int64_t now = monotonic_ns();
  if (first_tick_ns_ < 0) first_tick_ns_ = now;
  const int64_t since_first = now - first_tick_ns_;
  const int64_t ticks = (since_first + VGA_RETRACE_PERIOD_NS - 1) / VGA_RETRACE_PERIOD_NS;
  const int64_t next = first_tick_ns_ + ticks * VGA_RETRACE_PERIOD_NS;
  const timespec until{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace velmic
