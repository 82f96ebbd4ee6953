#include "machine/host/ticker.h"

#include <chrono>

namespace velmic {

namespace {
// One tick of the PC timer, kept exact as a ratio.
using TickPeriod = std::chrono::duration<int64_t, std::ratio<PIT_TICK_DIVISOR, PIT_CLOCK_HZ>>;
}  // namespace

void Ticker::set(TickVector vector) {
  stop();
  vector_ = vector;
  if (vector.handler == nullptr) return;
  stopping_ = false;
  thread_ = std::thread([this, vector] { run(vector); });
}

void Ticker::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Ticker::run(TickVector vector) {
  // Ticks are scheduled from the start so that a late wake-up does not
  // drift the rate.
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  for (int64_t n = 1;; ++n) {
    const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(TickPeriod(n));
    if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
    vector.handler(vector.context);
  }
}

}  // namespace velmic
