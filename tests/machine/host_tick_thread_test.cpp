// The tick thread of the host: running while the timer interrupt's handler
// is installed, gone once the program has ended.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "machine/headless/headless.h"
#include "machine/host/break_signals.h"
#include "machine/host/ticker.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int threads_of_this_process() {
  int n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(TickThread, GoneOnceTheProgramHasEnded) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  {
    BreakSignals breaks;  // blocks the break signals in this thread, as in the program
    Ticker ticker;
    Headless machine(Options{}, breaks, ticker);
    std::atomic<int> ticks{0};
    const int threads = threads_of_this_process();
    machine.set_tick_vector({[](void* n) { static_cast<std::atomic<int>*>(n)->fetch_add(1); }, &ticks});
    EXPECT_EQ(threads_of_this_process(), threads + 1);
    for (int i = 0; i < 200 && ticks < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(ticks, 2);
    machine.terminate(1);
    EXPECT_EQ(threads_of_this_process(), threads);
    const int at_the_end = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // almost three ticks
    EXPECT_EQ(ticks, at_the_end);
    EXPECT_EQ(machine.exit_code(), 1);
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

}  // namespace
}  // namespace velmic
