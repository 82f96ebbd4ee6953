// The newest-picture exchange between the frame loop and a display's own
// thread: the newest finished picture, never the one being filled, whole
// although only the changed rows are copied, and with what changed since
// the picture taken before.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "machine/common/picture.h"

namespace velmic {
namespace {

// Picture `version` with rows `changed` (and only those) set to `version`
// over `before`.
Picture next_picture(const Picture& before, uint64_t version, ScreenRect changed) {
  Picture p = before;
  p.version = version;
  p.changed = changed;
  for (int y = changed.y0; y < changed.y1; ++y)
    std::fill_n(p.pixels.begin() + y * SCREEN_W, SCREEN_W, static_cast<uint8_t>(version));
  return p;
}

TEST(PictureExchange, TheNewestFinishedPictureAndNeverTheOneBeingFilled) {
  PictureExchange exchange;
  EXPECT_FALSE(exchange.take_newest());
  Picture p;
  p.version = 1;
  exchange.publish(p);
  p.version = 2;
  exchange.publish(p);
  EXPECT_TRUE(exchange.has_newer());
  EXPECT_TRUE(exchange.take_newest());
  EXPECT_EQ(exchange.front().version, 2u);  // 1 came and went
  EXPECT_FALSE(exchange.take_newest());
  p.version = 3;
  exchange.publish(p);
  EXPECT_EQ(exchange.front().version, 2u);  // publishing never writes the front one
  EXPECT_TRUE(exchange.take_newest());
  EXPECT_EQ(exchange.front().version, 3u);
}

// Each step publishes a picture that changed some rows, and maybe takes the
// newest: what is taken is always the whole newest picture, and its
// `changed` covers every picture published since the take before.
TEST(PictureExchange, TakesWholePicturesAndWhatChangedSinceTheLastTake) {
  struct Step {
    ScreenRect changed;
    bool take;
    ScreenRect taken_changed;  // when taken
  };
  const Step steps[] = {
      {ScreenRect::whole(), true, ScreenRect::whole()},
      {ScreenRect::rows(10, 20), true, ScreenRect::rows(10, 20)},
      {ScreenRect::rows(30, 40), false, {}},
      {ScreenRect::rows(50, 60), false, {}},
      {ScreenRect::rows(0, 5), true, ScreenRect::rows(0, 60)},
      {ScreenRect{}, true, ScreenRect{}},
      {ScreenRect::rows(190, 200), false, {}},
      {ScreenRect::rows(100, 101), true, ScreenRect::rows(100, 200)},
      {ScreenRect::rows(7, 8), true, ScreenRect::rows(7, 8)},
  };
  PictureExchange exchange;
  Picture shown;
  uint64_t version = 0;
  for (const Step& step : steps) {
    shown = next_picture(shown, ++version, step.changed);
    exchange.publish(shown);
    if (!step.take) continue;
    ASSERT_TRUE(exchange.take_newest());
    EXPECT_EQ(exchange.front().version, version);
    EXPECT_TRUE(exchange.front().pixels == shown.pixels) << "picture " << version;
    EXPECT_EQ(exchange.front().changed, step.taken_changed) << "picture " << version;
  }
}

}  // namespace
}  // namespace velmic
