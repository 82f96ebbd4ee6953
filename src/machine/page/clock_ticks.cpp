#include "machine/page/clock_ticks.h"

#include <cmath>

namespace velmic {

int64_t ticks_in(double elapsed_ms) {
  if (!(elapsed_ms > 0)) return 0;
  // Whole microseconds keep the product exact in 64 bits for years.
  const auto us = static_cast<int64_t>(std::floor(elapsed_ms * 1000.0));
  return us * PIT_CLOCK_HZ / (PIT_TICK_DIVISOR * 1'000'000);
}

void ClockTicks::set(TickVector vector) {
  vector_ = vector;
  start_ms_ = now_ms_();
  ticks_run_ = 0;
}

void ClockTicks::catch_up() {
  if (vector_.handler == nullptr) return;
  const int64_t due = ticks_in(now_ms_() - start_ms_);
  for (; ticks_run_ < due; ++ticks_run_) vector_.handler(vector_.context);
}

}  // namespace velmic
