// Where the machine's interrupts come from: the timer tick and break
// requests. A backend hands both to the Machine, so that one without threads
// or signals (a browser page) can drive them in its own way.
#pragma once

#include "platform.h"

namespace velmic {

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
