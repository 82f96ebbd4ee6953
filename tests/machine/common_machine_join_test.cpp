// A sink that joins a run mid-way (the window's Shift+F12): it sees the
// frames from the next one copied, the first of them whole, until it is let
// go, and only then is its owner told.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "machine/common/machine.h"
#include "machine/common/options.h"
#include "machine/headless/headless.h"
#include "quiet_sources.h"

namespace velmic {
namespace {

using test::NoBreaks;
using test::NoTicks;

struct Seen final : FrameSink {
  void frame(const Picture& p) override { frames.push_back({p.frame, p.changed}); }
  bool finish(std::string&) override {
    ++finished;
    return true;
  }
  std::vector<std::pair<uint64_t, ScreenRect>> frames;
  int finished = 0;
};

TEST(MachineJoin, AJoinedSinkSeesItsFirstFrameWholeAndNothingOnceLetGo) {
  NoTicks ticks;
  NoBreaks breaks;
  Headless display;
  Machine machine(Options{}, display, breaks, ticks);
  machine.set_video_mode(VideoMode::Graphics);
  std::array<uint8_t, SCREEN_BYTES> frame{};
  auto copy_rows = [&](int y0, int y1) {
    machine.next_frame_changes(ScreenRect::rows(y0, y1));
    machine.copy_frame(frame);
  };
  copy_rows(0, SCREEN_H);
  copy_rows(10, 20);
  auto sink = std::make_shared<Seen>();
  machine.attach_sink(sink);
  EXPECT_TRUE(sink->frames.empty()) << "joined before the next frame";
  copy_rows(30, 40);
  copy_rows(50, 60);
  bool let_go = false;
  machine.detach_sink(sink, [&] { let_go = true; });
  EXPECT_FALSE(let_go);
  copy_rows(70, 80);
  EXPECT_TRUE(let_go);
  copy_rows(90, 100);
  machine.terminate(1);
  const std::vector<std::pair<uint64_t, ScreenRect>> expected = {{3, ScreenRect::whole()},
                                                                 {4, ScreenRect::rows(50, 60)}};
  EXPECT_EQ(sink->frames, expected);
  EXPECT_EQ(sink->finished, 0) << "the machine finished a sink that is not its own";
}

}  // namespace
}  // namespace velmic
