// The window's judgement of vsync: trusted only while presents sleep at a
// display's rate, and never again once it has failed.
#include <gtest/gtest.h>

#include <cstdint>

#include "machine/window/sdl_vsync.h"

namespace velmic {
namespace {

constexpr int64_t MS = 1'000'000;

TEST(WindowVsync, TrustedOnlyWhilePresentsSleepAtADisplaysRate) {
  struct Case {
    const char* what;
    int64_t wall_ns, cpu_ns;  // of every frame
    bool trusted;
  };
  const Case cases[] = {
      {"60 Hz, asleep", 16'667'000, 1 * MS, true},
      {"144 Hz, asleep", 6'944'000, 1 * MS, true},
      {"240 Hz, asleep", 4'167'000, 1 * MS, true},
      {"presents return at once", 400'000, 300'000, false},
      {"1000 Hz, asleep", 1 * MS, 100'000, false},
      {"60 Hz, but busy", 16'667'000, 12 * MS, false},
      {"half busy", 16 * MS, 8 * MS, true},
  };
  for (const Case& c : cases) {
    VsyncCheck check;
    bool trusted = true;
    for (int i = 0; i < VsyncCheck::WARMUP_FRAMES + 3 * VsyncCheck::FRAMES_PER_CHECK; ++i)
      trusted = check.frame(c.wall_ns, c.cpu_ns);
    EXPECT_EQ(trusted, c.trusted) << c.what;
    EXPECT_EQ(check.failed(), !c.trusted) << c.what;
  }
}

TEST(WindowVsync, VerdictComesAfterTheFirstCheckAndIsFinal) {
  VsyncCheck check;
  // The first presents of a window say nothing, however fast.
  for (int i = 0; i < VsyncCheck::WARMUP_FRAMES; ++i) EXPECT_TRUE(check.frame(0, 0));
  for (int i = 0; i < VsyncCheck::FRAMES_PER_CHECK - 1; ++i) EXPECT_TRUE(check.frame(100'000, 0));
  EXPECT_FALSE(check.frame(100'000, 0)) << "sixteen instant presents";
  EXPECT_FALSE(check.frame(16 * MS, 0)) << "vsync is not trusted again";

  // Vsync that stops pacing later (a hidden window that no longer waits) is
  // caught by a later check.
  VsyncCheck later;
  for (int i = 0; i < VsyncCheck::WARMUP_FRAMES + 10 * VsyncCheck::FRAMES_PER_CHECK; ++i)
    ASSERT_TRUE(later.frame(16 * MS, MS));
  bool trusted = true;
  for (int i = 0; i < VsyncCheck::FRAMES_PER_CHECK; ++i) trusted = later.frame(200'000, 100'000);
  EXPECT_FALSE(trusted);
}

}  // namespace
}  // namespace velmic
