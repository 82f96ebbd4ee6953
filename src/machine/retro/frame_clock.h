// The PC's timer in emulated time: the frontend runs one frame of mode 13h
// (800 x 449 dots of 25.175 MHz) a call, and the timer ticks every 65,536
// periods of the 1.193182 MHz clock (18.2065 Hz) of that time, however fast
// or slow the frontend runs. The report is then the rate the emulated PC
// saw, and a save state holds the clock with the program.
#pragma once

#include <cstdint>
#include <mutex>

#include "machine/common/interrupt_sources.h"

namespace velmic {

class FrameClock final : public TickSource {
 public:
  TickVector get() const override;
  void set(TickVector vector) override;

  // One more frame of emulated time: the ticks due in it go to the handler
  // installed. Called while the program waits at the retrace.
  void advance();

  // The ticks due once `frames` frames have run.
  static uint64_t ticks_after(uint64_t frames);

  uint64_t frames = 0;  // frames of emulated time so far (saved with the state)

 private:
  mutable std::mutex mutex_;  // the program sets the vector on its own thread
  TickVector vector_{};
};

}  // namespace velmic
