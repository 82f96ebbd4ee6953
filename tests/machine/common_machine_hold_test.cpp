// Pause: the machine held at the program's next retrace wait until the next
// key, which types nothing, while the timer ticks on; an end from outside
// ends the hold too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "machine/common/machine.h"
#include "machine/common/options.h"
#include "machine/host/ticker.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;

constexpr KeyPress PAUSE{0x45, true};
constexpr KeyPress LEFT{0x4B};
constexpr KeyPress SHIFT{0x2A};
constexpr KeyPress INSERT{0x52, true};
constexpr KeyPress CTRL_PAUSE{0x45, true, false, true};  // Ctrl+Break
constexpr int NO_KEY = -1;                                // of peek_key()

class Breaks final : public BreakSource {
 public:
  bool requested() override { return asked; }
  std::atomic<bool> asked = false;
};

// Counts what the machine tells a display of the hold; keys come from the
// test's own thread.
class HoldDisplay final : public Display {
 public:
  void held(bool on) override { (on ? starts : ends)++; }
  std::atomic<int> starts = 0, ends = 0;
};

void count_tick(void* ticks) { static_cast<std::atomic<int>*>(ticks)->fetch_add(1); }

bool eventually(const std::function<bool()>& done) {
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

struct HeldRun {
  HoldDisplay display;
  Breaks breaks;
  Ticker ticker;
  Machine machine{Options{}, display, breaks, ticker};
  std::atomic<int> ticks = 0;
  std::atomic<bool> past_retrace = false;
  std::thread program;

  // The program at its retrace wait with the machine held.
  HeldRun() {
    machine.set_tick_vector({count_tick, &ticks});
    machine.set_video_mode(VideoMode::Graphics);
    machine.press(PAUSE);
    program = std::thread([this] {
      machine.wait_retrace();
      past_retrace = true;
    });
  }
  ~HeldRun() {
    machine.request_end();
    program.join();
    machine.set_tick_vector({});
  }
  void wait_for_ticks(int n) {
    const int from = ticks;
    ASSERT_TRUE(eventually([&] { return ticks >= from + n; }));
  }
};

TEST(MachineHold, HoldsTheProgramUntilTheNextKeyWhichTypesNothingWhileTheTimerTicks) {
  HeldRun run;
  ASSERT_TRUE(eventually([&] { return run.display.starts == 1; }));
  // Shift is read as a shift key and Insert typed, neither ends the hold.
  run.machine.press(SHIFT);
  run.machine.press(INSERT);
  run.machine.press(PAUSE);
  run.wait_for_ticks(3);
  EXPECT_FALSE(run.past_retrace) << "the program ran on while held";
  EXPECT_TRUE(run.machine.held());
  run.machine.press(LEFT);
  ASSERT_TRUE(eventually([&] { return run.past_retrace.load(); }));
  EXPECT_EQ(run.display.ends, 1);
  EXPECT_FALSE(run.machine.held());
  // The key check sees Insert, and not Left, which ended the hold.
  EXPECT_EQ(run.machine.peek_key(), 0x52);
  run.machine.flush_keys();
  EXPECT_EQ(run.machine.peek_key(), NO_KEY);
}

TEST(MachineHold, EndsFromOutsideEndAHeldRun) {
  struct Case {
    const char* name;
    void (*end)(HeldRun&);
    int key;  // what the key check sees after it
  };
  const Case cases[] = {
      {"the close button", [](HeldRun& r) { r.machine.request_end(); }, 0x01},
      {"a break signal", [](HeldRun& r) { r.breaks.asked = true; }, 0x01},
      // The BIOS ends the hold with it and types no Break.
      {"Ctrl+Break", [](HeldRun& r) { r.machine.press(CTRL_PAUSE); }, NO_KEY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldRun run;
    ASSERT_TRUE(eventually([&] { return run.display.starts == 1; }));
    c.end(run);
    ASSERT_TRUE(eventually([&] { return run.past_retrace.load(); }));
    EXPECT_EQ(run.machine.peek_key(), c.key);
  }
}

// The page has one thread: the hold hands the browser its turn, where the
// key that ends it comes, and never waits itself.
class OneThreadDisplay final : public Display {
 public:
  bool wait_held() override {
    ++waits;
    return true;
  }
  void take_events() override {
    if (waits == 3 && !pressed) machine().press(LEFT);
    pressed = pressed || waits == 3;
  }
  void held(bool on) override { shown_held = on; }
  int waits = 0;
  bool pressed = false;
  bool shown_held = false;
};

TEST(MachineHold, ADisplayWithALoopOfItsOwnWaitsTheHoldOut) {
  OneThreadDisplay display;
  Breaks breaks;
  Ticker ticker;
  Machine machine(Options{}, display, breaks, ticker);
  machine.set_video_mode(VideoMode::Graphics);
  machine.press(PAUSE);
  machine.wait_retrace();
  EXPECT_EQ(display.waits, 3);
  EXPECT_FALSE(display.shown_held);
  EXPECT_EQ(machine.peek_key(), NO_KEY);
}

}  // namespace
}  // namespace velmic
