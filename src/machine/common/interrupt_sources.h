// Where the machine's interrupts come from: the timer tick and break
// requests. A backend hands both to the Machine, so that one without threads
// or signals (a browser page) can drive them in its own way.
#pragma once

#include <cstdint>

#include "platform.h"

namespace velmic {

// The 8253 ticks at 1193182 / 65536 Hz (about 18.2065 Hz, 54.925 ms a tick).
inline constexpr int64_t PIT_CLOCK_HZ = 1'193'182;
inline constexpr int64_t PIT_TICK_DIVISOR = 65'536;

// Vector 1Ch and the timer behind it.
class TickSource {
 public:
  virtual ~TickSource() = default;
  virtual TickVector get() const = 0;
  // Installs a handler; an empty vector stops the ticks, and none runs
  // after this returns.
  virtual void set(TickVector vector) = 0;
};

// A request from outside to end the program (Ctrl+C, a closing page).
class BreakSource {
 public:
  virtual ~BreakSource() = default;
  // True once a break has been asked for (it stays true).
  virtual bool requested() = 0;
};

}  // namespace velmic
