/*
 * Converts emulated frames into whole timer ticks and delivers them to the installed handler,
 * working from running totals so that rounding never adds up.
 */
#include "machine/retro/frame_clock.h"

#include <numeric>

namespace velmic {

namespace {

// Ticks a frame: (800 * 449 / 25,175,000 s) / (65,536 * 3 / 3,579,545 s),
// reduced; 64 bits then hold the product for 5.7 * 10^10 frames (25 years).
constexpr uint64_t FRAME_TIME = 800ull * 449 * 3579545;
constexpr uint64_t TICK_TIME = 25175000ull * 65536 * 3;
constexpr uint64_t TICKS_NUM = FRAME_TIME / std::gcd(FRAME_TIME, TICK_TIME);
constexpr uint64_t TICKS_DEN = TICK_TIME / std::gcd(FRAME_TIME, TICK_TIME);
static_assert(TICKS_NUM == 321443141 && TICKS_DEN == 1237401600);

}  // namespace

TickVector FrameClock::get() const {
  std::lock_guard lock(mutex_);
  return vector_;
}

void FrameClock::set(TickVector vector) {
  std::lock_guard lock(mutex_);
  vector_ = vector;
}

uint64_t FrameClock::ticks_after(uint64_t n) { return n * TICKS_NUM / TICKS_DEN; }

void FrameClock::advance() {
  // A frame lasts about 0.26 ticks: the totals after 3 and 4 frames are 0 and 1, so the fourth
  // frame delivers one tick.
  const uint64_t due = ticks_after(frames + 1) - ticks_after(frames);
  ++frames;
  // A copy, so the handler runs without the mutex held and may call set() itself.
  const TickVector vector = get();
  if (vector.handler == nullptr) return;
  for (uint64_t i = 0; i < due; ++i) vector.handler(vector.context);
}

}  // namespace velmic
