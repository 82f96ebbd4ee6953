// The newest-picture exchange between the frame loop and a display's own
// thread: the newest finished picture, never the one being filled.
#include <gtest/gtest.h>

#include "machine/common/picture.h"

namespace velmic {
namespace {

TEST(PictureExchange, TheNewestFinishedPictureAndNeverTheOneBeingFilled) {
  PictureExchange exchange;
  EXPECT_FALSE(exchange.take_newest());
  exchange.back().version = 1;
  exchange.publish();
  exchange.back().version = 2;
  exchange.publish();
  exchange.back().version = 3;  // being filled
  EXPECT_TRUE(exchange.has_newer());
  EXPECT_TRUE(exchange.take_newest());
  EXPECT_EQ(exchange.front().version, 2u);  // 1 came and went
  EXPECT_FALSE(exchange.take_newest());
  EXPECT_EQ(exchange.back().version, 3u);
  exchange.publish();
  EXPECT_TRUE(exchange.take_newest());
  EXPECT_EQ(exchange.front().version, 3u);
  // The three pictures stay apart: filling never writes the front one.
  exchange.back().version = 4;
  EXPECT_EQ(exchange.front().version, 3u);
}

}  // namespace
}  // namespace velmic
