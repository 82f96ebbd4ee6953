// Break requests from outside: on POSIX systems SIGINT (Ctrl+C), SIGTERM and
// SIGHUP; on Windows the console's Ctrl+C, Ctrl+Break and its closing, the
// end of the session and the system's shutdown.
//
// They are collected by polling, so a break never interrupts the frame loop
// halfway: the key check sees it as the exit key and the program ends
// through its normal exit sequence. A second break during the exit changes
// nothing. Until the run starts, a break also ends a wait of the thread that
// made this (POSIX: the system call fails with EINTR), such as opening a
// pipe that nobody reads yet: the program then refuses to run.
#pragma once

#include <memory>

#include "machine/common/interrupt_sources.h"

namespace velmic {

class BreakSignals final : public BreakSource {
 public:
  // On the thread that waits before the run (the main thread), before any
  // other thread starts. One at a time: it takes over the process's breaks.
  BreakSignals();
  ~BreakSignals() override;
  BreakSignals(const BreakSignals&) = delete;
  BreakSignals& operator=(const BreakSignals&) = delete;

  // True once a break has come (it stays true). Only a load of a flag: no
  // system call.
  bool requested() override;
  // The waits before the run are over: from now on a break is only seen by
  // requested(), and interrupts no system call.
  void run_starts();

 private:
  struct System;  // what the system needs: the breaks counted when this took over, a console flag
  std::unique_ptr<System> system_;
  bool seen_ = false;
};

}  // namespace velmic
