// The PC timer tick without a thread: the ticks due by a clock, delivered
// whenever the backend looks (each frame's retrace wait and key check).
//
// The count is worked out from the moment the handler was installed, so late
// looks never drift the rate: after t seconds exactly floor(t * 1193182 /
// 65536) ticks have run. The program only reads its tick counter after a key
// check, so it always sees the count of that moment.
#pragma once

#include <cstdint>
#include <functional>

#include "machine/common/interrupt_sources.h"

namespace velmic {

class ClockTicks final : public TickSource {
 public:
  using Clock = std::function<double()>;  // monotonic, in milliseconds

  explicit ClockTicks(Clock now_ms) : now_ms_(std::move(now_ms)) {}

  TickVector get() const override { return vector_; }
  // Counting starts afresh from now; an empty vector stops it.
  void set(TickVector vector) override;
  // Runs the handler once for every tick that has fallen due and not run.
  void catch_up();

 private:
  Clock now_ms_;
  TickVector vector_{};
  double start_ms_ = 0;
  int64_t ticks_run_ = 0;
};

// Whole ticks of the 8253 timer in `elapsed_ms` milliseconds.
int64_t ticks_in(double elapsed_ms);

}  // namespace velmic
