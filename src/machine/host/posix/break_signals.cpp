#include "machine/host/break_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace velmic {

// SIGINT, SIGTERM and SIGHUP come to a handler that counts them; the key
// check reads the count, an atomic load (no system call a frame).
//
// Until the run starts, the handler interrupts the system call the program
// waits in (opening a pipe nobody reads yet, reading a key file from a pipe
// nobody writes): the wait fails with EINTR and the program refuses to run,
// naming the file, with nothing left behind. A break that comes just before
// such a wait begins is not lost either: from the break on, an alarm
// (SIGALRM) comes every second and is sent on to the waiting thread, and
// each one interrupts the wait in turn. A break that another thread took is
// sent on to it the same way.
// From the run on, system calls go on after the handler (SA_RESTART): a break
// only has to be seen by the key check, and must not fail a write to a pipe
// halfway through a frame.
struct BreakSignals::System {
  unsigned before = 0;  // breaks that had come when this took over
};

namespace {

constexpr int BREAKS[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler can reach, as it gets no context.
std::atomic<unsigned> breaks_come{0};
std::atomic<unsigned> counted_from{0};  // breaks_come when the BreakSignals in charge took over
std::atomic<bool> waiting{true};        // its run has not started
pthread_t main_thread;                  // the thread that waits before the run

static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// Only async-signal-safe calls: pthread_self, pthread_kill, alarm.
void on_signal(int number) {
  const int saved = errno;
  if (number != SIGALRM) breaks_come.fetch_add(1);
  if (waiting.load() && breaks_come.load() != counted_from.load()) {
    if (!pthread_equal(pthread_self(), main_thread)) pthread_kill(main_thread, number);
    else alarm(1);  // interrupts a wait that begins after this
  }
  errno = saved;
}

void install(bool restart) {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  for (const int number : BREAKS) sigaction(number, &action, nullptr);
  sigaction(SIGALRM, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  for (const int number : BREAKS) sigaddset(&set, number);
  sigaddset(&set, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

BreakSignals::BreakSignals() : system_(std::make_unique<System>()) {
  main_thread = pthread_self();
  system_->before = breaks_come.load();
  counted_from.store(system_->before);
  waiting.store(true);
  install(false);
}

BreakSignals::~BreakSignals() {
  // The handler stays: a break during the rest of the exit (or after it)
  // must not end the process halfway through it.
  run_starts();
}

void BreakSignals::run_starts() {
  if (!waiting.exchange(false)) return;
  install(true);
  alarm(0);
}

bool BreakSignals::requested() {
  if (!seen_ && breaks_come.load(std::memory_order_relaxed) != system_->before) seen_ = true;
  return seen_;
}

}  // namespace velmic
