#include "machine/host/retrace_timer.h"

namespace velmic {

void RetraceTimer::wait() {
  const int64_t now = monotonic_ns();
  if (first_tick_ns_ < 0) first_tick_ns_ = now;
  const int64_t since_first = now - first_tick_ns_;
  const int64_t ticks = (since_first + VGA_RETRACE_PERIOD_NS - 1) / VGA_RETRACE_PERIOD_NS;
  sleep_until_ns(first_tick_ns_ + ticks * VGA_RETRACE_PERIOD_NS);
}

}  // namespace velmic
