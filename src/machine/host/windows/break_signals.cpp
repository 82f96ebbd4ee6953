#include "machine/host/break_signals.h"

#include <windows.h>

#include <atomic>

namespace velmic {

// The console's events come to a handler that the system calls on a thread
// of its own; it sets the flag.
struct BreakSignals::System {
  std::atomic<bool> broken = false;
};

namespace {

// The one static the handler can reach, as it gets no context: the flag of
// the BreakSignals in charge, null when there is none.
std::atomic<std::atomic<bool>*> in_charge = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  if (std::atomic<bool>* flag = in_charge.load()) flag->store(true);
  // Handled: the frame loop ends the program.
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The console is closing (or the session or the system ending): the
  // system ends the process once this returns, or after a few seconds'
  // grace. Held here, the program runs its exit sequence meanwhile and ends
  // itself, its files whole.
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

BreakSignals::BreakSignals() : system_(std::make_unique<System>()) {
  // Installed once, and left installed after the last BreakSignals: a break
  // during the exit must not end the process halfway through it.
  [[maybe_unused]] static const bool installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  in_charge.store(&system_->broken);
}

BreakSignals::~BreakSignals() {
  std::atomic<bool>* mine = &system_->broken;
  in_charge.compare_exchange_strong(mine, nullptr);
}

// A console event interrupts no wait: nothing to change when the run starts.
void BreakSignals::run_starts() {}

bool BreakSignals::requested() {
  if (system_->broken.load()) seen_ = true;
  return seen_;
}

}  // namespace velmic
