// The machine's copy of a frame: only the rows the program says changed,
// and the whole frame whenever the screen may not hold the frame before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "machine/common/machine.h"
#include "machine/common/options.h"
#include "machine/headless/headless.h"
#include "quiet_sources.h"

namespace velmic {
namespace {

using test::NoBreaks;
using test::NoTicks;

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
      {"rows 50..59", [](Machine& m) { m.next_frame_changes(ScreenRect::rows(50, 60)); }, 50, 60},
      {"none", [](Machine& m) { m.next_frame_changes(ScreenRect{}); }, 0, 0},
      {"the top and bottom rows", [](Machine& m) { m.next_frame_changes(ScreenRect::whole()); }, 0, SCREEN_H},
      {"rows past the screen's", [](Machine& m) { m.next_frame_changes(ScreenRect::rows(-5, SCREEN_H + 5)); }, 0, SCREEN_H},
      {"a mode set after the word",
       [](Machine& m) {
         m.next_frame_changes(ScreenRect::rows(50, 60));
         m.set_video_mode(VideoMode::Graphics);
       },
       0, SCREEN_H},
      {"a word for the copy before",
       [](Machine& m) {
         std::array<uint8_t, SCREEN_BYTES> ones;
         ones.fill(1);
         m.next_frame_changes(ScreenRect::rows(50, 60));
         m.copy_frame(ones);
       },
       0, SCREEN_H},
  };
  for (const Case& c : cases) {
    NoTicks ticks;
    NoBreaks breaks;
    Headless display;
    Machine machine(Options{}, display, breaks, ticks);
    machine.set_video_mode(VideoMode::Graphics);
    std::array<uint8_t, SCREEN_BYTES> frame;
    frame.fill(1);
    machine.copy_frame(frame);
    c.before(machine);
    frame.fill(2);
    machine.copy_frame(frame);
    for (int row = 0; row < SCREEN_H; ++row) {
      const uint8_t expected = row >= c.first && row < c.end ? 2 : 1;
      const auto first = machine.picture().pixels.begin() + row * SCREEN_W;
      EXPECT_TRUE(std::all_of(first, first + SCREEN_W, [&](uint8_t b) { return b == expected; }))
          << c.name << ": row " << row;
    }
  }
}

// What the sinks and the display are told changed: the rows the program
// said, and everything after a new palette, even when the palette came
// between two frames and only the display saw it.
TEST(MachineCopy, SaysWhatChangedToTheSinksAndToTheDisplay) {
  struct Seen {
    std::vector<ScreenRect> sunk, shown;
  };
  class Sink final : public FrameSink {
   public:
    explicit Sink(Seen& seen) : seen_(seen) {}
    void frame(const Picture& p) override { seen_.sunk.push_back(p.changed); }
    bool finish(std::string&) override { return true; }
    Seen& seen_;
  };
  class Shown final : public Display {
   public:
    explicit Shown(Seen& seen) : seen_(seen) {}
    void show(const Picture& p) override { seen_.shown.push_back(p.changed); }
    Seen& seen_;
  };
  Seen seen;
  NoTicks ticks;
  NoBreaks breaks;
  Shown display(seen);
  Machine machine(Options{}, display, breaks, ticks);
  machine.add_sink(std::make_unique<Sink>(seen));
  std::array<uint8_t, SCREEN_BYTES> frame{};
  std::array<uint8_t, PALETTE_BYTES> palette{};
  machine.set_video_mode(VideoMode::Graphics);
  machine.load_palette(palette);                            // shown: whole
  machine.next_frame_changes(ScreenRect::rows(10, 20));
  machine.copy_frame(frame);                                // sunk: whole (first), shown: 10..19
  machine.next_frame_changes(ScreenRect::rows(30, 40));
  machine.copy_frame(frame);                                // both 30..39
  machine.load_palette(palette);                            // shown: whole
  machine.next_frame_changes(ScreenRect::rows(50, 60));
  machine.copy_frame(frame);                                // sunk: whole, shown: 50..59
  const std::vector<ScreenRect> sunk{ScreenRect::whole(), ScreenRect::rows(30, 40), ScreenRect::whole()};
  const std::vector<ScreenRect> shown{ScreenRect::whole(), ScreenRect::rows(10, 20), ScreenRect::rows(30, 40),
                                      ScreenRect::whole(), ScreenRect::rows(50, 60)};
  EXPECT_EQ(seen.sunk, sunk);
  EXPECT_EQ(seen.shown, shown);
}

}  // namespace
}  // namespace velmic
