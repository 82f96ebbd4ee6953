#include "machine/host/break_signals.h"

#include <pthread.h>

#include <ctime>

namespace velmic {

BreakSignals::BreakSignals() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  sigaddset(&set_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set_, &previous_);
}

BreakSignals::~BreakSignals() {
  // Leave pending breaks blocked: the process is about to end through its
  // normal exit and must not be killed halfway through it.
}

bool BreakSignals::requested() {
  if (seen_) return true;
  const timespec no_wait{0, 0};
  if (sigtimedwait(&set_, nullptr, &no_wait) > 0) seen_ = true;
  return seen_;
}

}  // namespace velmic
