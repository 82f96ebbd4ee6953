// Break requests from outside: on POSIX systems SIGINT (Ctrl+C), SIGTERM and
// SIGHUP; on Windows the console's Ctrl+C, Ctrl+Break and its closing, the
// end of the session and the system's shutdown.
//
// They are collected by polling, so a break never interrupts the frame loop
// halfway: the key check sees it as the exit key and the program ends
// through its normal exit sequence. A second break during the exit changes
// nothing.
#pragma once

#include <memory>

#include "machine/common/interrupt_sources.h"

namespace velmic {

class BreakSignals final : public BreakSource {
 public:
  // Must run before any thread starts, so that every thread inherits the
  // signal mask. One at a time: it takes over the process's breaks.
  BreakSignals();
  ~BreakSignals() override;
  BreakSignals(const BreakSignals&) = delete;
  BreakSignals& operator=(const BreakSignals&) = delete;

  // True once a break has come (it stays true).
  bool requested() override;

 private:
  struct System;  // what the system needs: a signal set, a console handler
  std::unique_ptr<System> system_;
  bool seen_ = false;
};

}  // namespace velmic
