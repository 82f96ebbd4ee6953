// The machine's copy of a frame: only the rows the program says changed,
// and the whole frame whenever the screen may not hold the frame before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "machine/common/machine.h"
#include "machine/common/options.h"

namespace velmic {
namespace {

class NoTicks final : public TickSource {
 public:
  TickVector get() const override { return {}; }
  void set(TickVector) override {}
};

class NoBreaks final : public BreakSource {
 public:
  bool requested() override { return false; }
};

// What each row of the screen holds after a frame of all 1s and then,
// after `before`, a frame of all 2s.
TEST(MachineCopy, TakesTheRowsSaidToChangeWhileTheScreenHoldsTheFrameBefore) {
  struct Case {
    const char* name;
    void (*before)(Machine&);
    int first, end;  // the rows that must hold the second frame
  };
  const Case cases[] = {
      {"no word", [](Machine&) {}, 0, SCREEN_H},
      {"rows 50..59", [](Machine& m) { m.next_frame_changes(50, 60); }, 50, 60},
      {"none", [](Machine& m) { m.next_frame_changes(0, 0); }, 0, 0},
      {"the top and bottom rows", [](Machine& m) { m.next_frame_changes(0, SCREEN_H); }, 0, SCREEN_H},
      {"rows past the screen's", [](Machine& m) { m.next_frame_changes(-5, SCREEN_H + 5); }, 0, SCREEN_H},
      {"a mode set after the word",
       [](Machine& m) {
         m.next_frame_changes(50, 60);
         m.set_video_mode(VideoMode::Graphics);
       },
       0, SCREEN_H},
      {"a word for the copy before",
       [](Machine& m) {
         std::array<uint8_t, SCREEN_BYTES> ones;
         ones.fill(1);
         m.next_frame_changes(50, 60);
         m.copy_frame(ones);
       },
       0, SCREEN_H},
  };
  for (const Case& c : cases) {
    NoTicks ticks;
    NoBreaks breaks;
    Machine machine(Options{}, breaks, ticks);
    machine.set_video_mode(VideoMode::Graphics);
    std::array<uint8_t, SCREEN_BYTES> frame;
    frame.fill(1);
    machine.copy_frame(frame);
    c.before(machine);
    frame.fill(2);
    machine.copy_frame(frame);
    for (int row = 0; row < SCREEN_H; ++row) {
      const uint8_t expected = row >= c.first && row < c.end ? 2 : 1;
      const auto first = machine.screen().begin() + row * SCREEN_W;
      EXPECT_TRUE(std::all_of(first, first + SCREEN_W, [&](uint8_t b) { return b == expected; }))
          << c.name << ": row " << row;
    }
  }
}

}  // namespace
}  // namespace velmic
