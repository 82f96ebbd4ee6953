// The page's clock tick: the timer interrupt's 18.2 Hz from the browser's
// clock, however late or often it is looked at.
#include <gtest/gtest.h>

#include "machine/page/clock_ticks.h"

namespace velmic {
namespace {

TEST(ClockTicks, RunAtTheTimersRateWithoutDrift) {
  EXPECT_EQ(ticks_in(0), 0);
  EXPECT_EQ(ticks_in(-5), 0);
  EXPECT_EQ(ticks_in(54.925), 0);   // one tick is 54.9254 ms
  EXPECT_EQ(ticks_in(54.926), 1);
  EXPECT_EQ(ticks_in(3'600'000), 65543);  // an hour: 3600 * 1193182 / 65536 = 65543.3
  EXPECT_EQ(ticks_in(1e9), 18'206'512);   // 11.6 days

  double now = 1000;
  int ticks = 0;
  ClockTicks clock([&] { return now; });
  clock.catch_up();  // nothing installed: nothing runs
  clock.set({[](void* n) { ++*static_cast<int*>(n); }, &ticks});
  EXPECT_EQ(clock.get().context, &ticks);
  // Looks at odd moments, late or often, add up to the ticks due since set().
  for (const double at : {10.0, 54.9, 55.0, 55.1, 500.0, 501.0, 9'999.0, 10'000.0}) {
    now = 1000 + at;
    clock.catch_up();
    EXPECT_EQ(ticks, ticks_in(at)) << at;
  }
  EXPECT_EQ(ticks, 182);
  clock.set({});  // stopped: no tick runs, however late
  now += 60'000;
  clock.catch_up();
  EXPECT_EQ(ticks, 182);
}

}  // namespace
}  // namespace velmic
