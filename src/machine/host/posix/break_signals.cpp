#include "machine/host/break_signals.h"

#include <pthread.h>

#include <csignal>
#include <ctime>

namespace velmic {

// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken with
// sigtimedwait().
struct BreakSignals::System {
  sigset_t set{};
  sigset_t previous{};
};

BreakSignals::BreakSignals() : system_(std::make_unique<System>()) {
  sigemptyset(&system_->set);
  sigaddset(&system_->set, SIGINT);
  sigaddset(&system_->set, SIGTERM);
  sigaddset(&system_->set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &system_->set, &system_->previous);
}

BreakSignals::~BreakSignals() {
  // Leave pending breaks blocked: the process is about to end through its
  // normal exit and must not be killed halfway through it.
}

bool BreakSignals::requested() {
  if (seen_) return true;
  const timespec no_wait{0, 0};
  if (sigtimedwait(&system_->set, nullptr, &no_wait) > 0) seen_ = true;
  return seen_;
}

}  // namespace velmic
