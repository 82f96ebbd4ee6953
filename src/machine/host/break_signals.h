// Break requests from outside: SIGINT (Ctrl+C), SIGTERM, SIGHUP.
//
// They are blocked in every thread and collected by polling, so a signal
// never interrupts the frame loop halfway: the key check sees it as the exit
// key and the program ends through its normal exit sequence. A second signal
// during the exit just stays pending and changes nothing.
#pragma once

#include <csignal>

#include "machine/common/sources.h"

namespace velmic {

class BreakSignals final : public BreakSource {
 public:
  // Must run before any thread starts, so that every thread inherits the mask.
  BreakSignals();
  ~BreakSignals() override;
  BreakSignals(const BreakSignals&) = delete;
  BreakSignals& operator=(const BreakSignals&) = delete;

  // True once any of the signals has arrived (it stays true).
  bool requested() override;

 private:
  sigset_t set_{};
  sigset_t previous_{};
  bool seen_ = false;
};

}  // namespace velmic
