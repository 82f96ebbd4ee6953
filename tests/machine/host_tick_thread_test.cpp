// The tick thread of the host: running while the timer interrupt's handler
// is installed, gone once the program has ended.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "machine/common/machine.h"
#include "machine/headless/headless.h"
#include "machine/host/break_signals.h"
#include "machine/host/ticker.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The ids of this process's threads.
std::set<std::string> threads_of_this_process() {
  std::set<std::string> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(task.path().filename().string());
  return ids;
}

// A joined thread can stay listed a moment after the join has returned
// (under qemu-user its exit runs on in the emulator): true once `id` is
// gone, within `timeout`.
bool gone_within(const std::string& id, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (threads_of_this_process().count(id) != 0) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(TickThread, GoneOnceTheProgramHasEnded) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  {
    BreakSignals breaks;  // blocks the break signals in this thread, as in the program
    Ticker ticker;
    Headless display;
    Machine machine(Options{}, display, breaks, ticker);
    std::atomic<int> ticks{0};
    const std::set<std::string> before = threads_of_this_process();
    machine.set_tick_vector({[](void* n) { static_cast<std::atomic<int>*>(n)->fetch_add(1); }, &ticks});
    const std::set<std::string> ticking = threads_of_this_process();
    std::vector<std::string> started;  // the threads the tick vector started
    std::set_difference(ticking.begin(), ticking.end(), before.begin(), before.end(), std::back_inserter(started));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(ticking.size(), before.size() + 1);
    for (int i = 0; i < 200 && ticks < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GE(ticks, 2);
    machine.terminate(1);
    EXPECT_TRUE(gone_within(started[0], 1s)) << "the tick thread outlives the program";
    EXPECT_EQ(threads_of_this_process(), before);
    const int at_the_end = ticks;
    std::this_thread::sleep_for(150ms);  // almost three ticks
    EXPECT_EQ(ticks, at_the_end);
    EXPECT_EQ(machine.exit_code(), 1);
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

}  // namespace
}  // namespace velmic
