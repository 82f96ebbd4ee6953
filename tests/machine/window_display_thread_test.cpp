// The frame loop beside the display, with a display of the test's own: one
// whose presents wait for a vsync at 60 or 144 Hz, one without vsync, one
// whose present hangs. The real program runs on it; every frame it finishes
// and every picture presented are logged, with their times.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "build_kind.h"
#include "checksum.h"
#include "machine/common/machine.h"
#include "machine/window/display_thread.h"
#include "machine/host/break_signals.h"
#include "machine/host/ticker.h"
#include "velmic.h"

namespace velmic {
namespace {

// Timing is checked closely only where it means something (build_kind.h):
// sanitized code spends far more on each frame, and a frame that overruns a
// tick waits for the next one, so there the rates can only fall short. Every
// build checks that no rate is ever too high and that every picture presented
// is a finished frame.
using test::TIMED;

constexpr int64_t SECOND_NS = 1'000'000'000;
constexpr double VGA_HZ = 1e9 / VGA_RETRACE_PERIOD_NS;  // 70.086

uint64_t hash_of(std::span<const uint8_t, SCREEN_BYTES> pixels) { return test::fnv1a(pixels); }

// Every frame the frame loop finishes: when, and what it showed.
struct LoggedFrame {
  int64_t at_ns;
  uint64_t hash;
};

class FrameLog final : public FrameSink {
 public:
  FrameLog(std::vector<LoggedFrame>& log, int64_t& finished_ns) : log_(log), finished_ns_(finished_ns) {}
  void frame(const Picture& p) override { log_.push_back({monotonic_ns(), hash_of(p.pixels)}); }
  bool finish(std::string&) override {
    finished_ns_ = monotonic_ns();  // the program's exit
    return true;
  }

 private:
  std::vector<LoggedFrame>& log_;
  int64_t& finished_ns_;
};

struct DisplayKind {
  int64_t vsync_period_ns = 0;  // 0: presents return at once, no vsync
  int block_present = -1;       // this present (from 0) hangs
  int64_t block_ns = 0;         // that long
};

struct Present {
  int64_t at_ns;    // when it returned
  uint64_t version, frame, hash;
};

class TestDisplay final : public DisplayThread {
 public:
  TestDisplay(bool display_rate, DisplayKind kind) : DisplayThread(display_rate), kind_(kind) {}

  std::vector<Present> presents;
  std::vector<bool> shows;
  int64_t block_started_ns = -1;

 private:
  void set_shown(bool shown) override { shows.push_back(shown); }
  void present(const Picture& picture) override {
    const int64_t now = monotonic_ns();
    if (static_cast<int>(presents.size()) == kind_.block_present) {
      block_started_ns = now;
      sleep_until_ns(now + kind_.block_ns);
    }
    if (kind_.vsync_period_ns > 0) {
      if (first_vsync_ns_ < 0) first_vsync_ns_ = now;
      const int64_t period = kind_.vsync_period_ns;
      sleep_until_ns(first_vsync_ns_ + ((monotonic_ns() - first_vsync_ns_) / period + 1) * period);
    }
    presents.push_back({monotonic_ns(), picture.version, picture.frame, hash_of(picture.pixels)});
  }
  bool vsync_paces() override { return kind_.vsync_period_ns > 0; }
  void take_window_events() override {}

  const DisplayKind kind_;
  int64_t first_vsync_ns_ = -1;
};

struct Outcome {
  std::vector<LoggedFrame> frames;
  std::vector<Present> presents;
  std::vector<bool> shows;
  int64_t block_started_ns = -1;
  int64_t finished_ns = -1;  // when the program terminated
  std::string report;

  double seconds() const { return static_cast<double>(frames.back().at_ns - frames.front().at_ns) / 1e9; }
  double frame_rate() const { return static_cast<double>(frames.size() - 1) / seconds(); }
  // Presents while the frame loop ran, per second.
  double present_rate() const {
    const auto n = std::count_if(presents.begin(), presents.end(), [&](const Present& p) {
      return p.at_ns > frames.front().at_ns && p.at_ns <= frames.back().at_ns;
    });
    return static_cast<double>(n) / seconds();
  }
  size_t frames_between(int64_t from_ns, int64_t to_ns) const {
    return std::count_if(frames.begin(), frames.end(),
                         [&](const LoggedFrame& f) { return f.at_ns >= from_ns && f.at_ns < to_ns; });
  }
  std::set<uint64_t> frames_presented() const {
    std::set<uint64_t> shown;
    for (const Present& p : presents) shown.insert(p.frame);
    return shown;
  }
};

Outcome run_program(DisplayKind kind, uint64_t frames, bool display_rate = false) {
  BreakSignals breaks;
  Ticker ticker;
  Options options;
  options.frames = frames;
  options.window.display_rate = display_rate;
  TestDisplay display(display_rate, kind);
  Machine machine(options, display, breaks, ticker);
  Outcome run;
  machine.add_sink(std::make_unique<FrameLog>(run.frames, run.finished_ns));
  auto program = std::make_unique<VelmicProgram>(machine, Variant::A);
  testing::internal::CaptureStdout();
  machine.run([&] { program->START(); });
  run.report = testing::internal::GetCapturedStdout();
  run.presents = display.presents;
  run.shows = display.shows;
  run.block_started_ns = display.block_started_ns;
  return run;
}

// Each picture presented is a frame the frame loop finished (or the cleared
// screen before the first), and never an older one than the one before.
void expect_presents_are_finished_frames(const Outcome& run) {
  uint64_t last_frame = 0;
  for (const Present& p : run.presents) {
    ASSERT_LE(p.frame, run.frames.size());
    if (p.frame == 0) {
      std::array<uint8_t, SCREEN_BYTES> cleared{};
      EXPECT_EQ(p.hash, hash_of(cleared));
    } else {
      EXPECT_EQ(p.hash, run.frames[p.frame - 1].hash) << "frame " << p.frame;
    }
    EXPECT_GE(p.frame, last_frame);
    last_frame = p.frame;
  }
}

void expect_report_near(const Outcome& run, double rate) {
  ASSERT_EQ(run.report.size(), 19u) << run.report;
  EXPECT_NEAR(std::stod(run.report.substr(2, 6)), rate, rate * 0.03) << run.report;
}

TEST(DisplayThread, AtEveryVsyncTheNewestFrameAndTheFrameLoopAtTheVgaRate) {
  struct Case {
    const char* what;
    int64_t period_ns;
    double min_shown;  // share of the frames presented at least once
  };
  const Case cases[] = {
      {"60 Hz", SECOND_NS / 60, 0.80},
      {"144 Hz", SECOND_NS / 144, 0.97},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome run = run_program({c.period_ns}, 351);  // 5 s
    const double display_hz = 1e9 / static_cast<double>(c.period_ns);
    const double shown = static_cast<double>(run.frames_presented().size()) / static_cast<double>(run.frames.size());
    std::printf("%s: %.2f frames/s, %.2f presents/s, %.0f%% of the frames shown\n", c.what, run.frame_rate(),
                run.present_rate(), 100 * shown);
    ASSERT_EQ(run.frames.size(), 351u);
    EXPECT_LE(run.frame_rate(), VGA_HZ * 1.02);
    EXPECT_LE(run.present_rate(), display_hz * 1.02);
    expect_presents_are_finished_frames(run);
    if (TIMED) {
      EXPECT_NEAR(run.frame_rate(), VGA_HZ, VGA_HZ * 0.02);
      // Within 5%: a present the busy machine wakes late for misses its vsync.
      EXPECT_NEAR(run.present_rate(), display_hz, display_hz * 0.05);
      EXPECT_GE(shown, c.min_shown);
      expect_report_near(run, 69.99);
    }
    EXPECT_EQ(run.shows, (std::vector<bool>{true, false}));
  }
}

TEST(DisplayThread, WithoutVsyncEachNewFrameIsPresentedOnce) {
  const Outcome run = run_program({}, 141);  // 2 s
  EXPECT_LE(run.frame_rate(), VGA_HZ * 1.02);
  if (TIMED) {
    EXPECT_NEAR(run.frame_rate(), VGA_HZ, VGA_HZ * 0.02);
  }
  std::set<uint64_t> versions;
  for (const Present& p : run.presents) EXPECT_TRUE(versions.insert(p.version).second) << "presented twice";
  // The cleared screen, the palette, then the frames; one may give way to the
  // next if both come in one present.
  if (TIMED) {
    EXPECT_GE(run.frames_presented().size(), run.frames.size() * 95 / 100);
  }
  expect_presents_are_finished_frames(run);
}

TEST(DisplayThread, AHangingPresentDoesNotHoldTheFrameLoopBack) {
  // Present 100 (1.4 s in at 70 Hz) takes 100 ms before it even waits for vsync.
  const Outcome run = run_program({SECOND_NS / 60, 100, SECOND_NS / 10}, 211);  // 3 s
  ASSERT_GT(run.block_started_ns, 0);
  const size_t before = run.frames_between(run.block_started_ns - SECOND_NS, run.block_started_ns);
  const size_t across = run.frames_between(run.block_started_ns, run.block_started_ns + SECOND_NS);
  std::printf("frames in the second before the hanging present: %zu, from it on: %zu\n", before, across);
  if (TIMED) {
    EXPECT_LE(std::max(before, across) - std::min(before, across), 1u);
    EXPECT_NEAR(static_cast<double>(across), VGA_HZ, 1.0);
  }
  expect_presents_are_finished_frames(run);
}

TEST(DisplayThread, ADisplayStuckInAPresentDoesNotKeepTheProgramFromEnding) {
  // Present 60 (at about 1 s) hangs for 4 s; the run ends after frame 71.
  const Outcome run = run_program({SECOND_NS / 60, 60, 4 * SECOND_NS}, 71);
  ASSERT_GT(run.block_started_ns, 0);
  ASSERT_GT(run.finished_ns, 0);
  const double after_block = static_cast<double>(run.finished_ns - run.block_started_ns) / 1e9;
  std::printf("the program ended %.2f s into the 4 s present\n", after_block);
  EXPECT_LT(after_block, 3.5);
  EXPECT_EQ(run.frames.size(), 71u);
}

TEST(DisplayThread, DisplayRateTakesTheVsyncAsTheRetrace) {
  const Outcome run = run_program({SECOND_NS / 60}, 121, true);  // 2 s
  std::printf("--display-rate at 60 Hz: %.2f frames/s, %.2f presents/s\n", run.frame_rate(), run.present_rate());
  // The display's rate, not the VGA's. A frame that is not done within one
  // refresh (a busy machine, a sanitizer build) waits for the next, so the
  // rate can only fall short.
  EXPECT_LE(run.frame_rate(), 60.0 * 1.02);
  if (TIMED) {
    EXPECT_GE(run.frame_rate(), 60.0 * 0.9);
  }
  // Every frame is presented, and once (the last one ends the run before its
  // vsync comes).
  std::set<uint64_t> frames;
  for (const Present& p : run.presents) EXPECT_TRUE(frames.insert(p.frame).second || p.frame == 0) << p.frame;
  for (uint64_t i = 1; i < run.frames.size(); ++i) EXPECT_TRUE(frames.count(i)) << "frame " << i << " not shown";
  expect_presents_are_finished_frames(run);
}

TEST(DisplayThread, DisplayRateWithoutVsyncKeepsTheVgaRate) {
  const Outcome run = run_program({}, 71, true);  // 1 s
  // Presents that return at once must not let the frames run free.
  EXPECT_LE(run.frame_rate(), VGA_HZ * 1.02);
  if (TIMED) {
    EXPECT_GE(run.frame_rate(), VGA_HZ * 0.9);
  }
}

}  // namespace
}  // namespace velmic
