// The window's retrace wait: whether the display's vsync paces the frames.
// Where it does not, the RetraceTimer of retrace_timer.h stands in.
#pragma once

#include <cstdint>

#include "machine/host/retrace_timer.h"

namespace velmic {

// Judges from the presents themselves whether vsync paces them. Where it
// does, the process sleeps through most of each frame and frames come at a
// display's rate; where it does not (a virtual X server, a driver that ignores
// the swap interval, some hidden windows) presents return at once or after
// busy work. Once vsync has failed a check it is never trusted again.
class VsyncCheck {
 public:
  // Frames after the first presents of a window, whose timing says nothing.
  static constexpr int WARMUP_FRAMES = 3;
  // Frames per verdict: the first comes after a quarter of a second at 60 Hz.
  static constexpr int FRAMES_PER_CHECK = 16;
  // Faster than this no display refreshes: presents are not waiting.
  static constexpr int64_t MIN_PERIOD_NS = 1'000'000'000 / 300;

  // One frame presented: the wall time and the process's CPU time since the
  // previous present. Returns false once vsync has been found not to pace.
  bool frame(int64_t wall_ns, int64_t cpu_ns);
  bool failed() const { return failed_; }

 private:
  int warmup_left_ = WARMUP_FRAMES;
  int frames_ = 0;       // frames in the current check
  int64_t wall_ns_ = 0;  // their wall time
  int64_t cpu_ns_ = 0;   // the CPU time the process spent meanwhile
  bool failed_ = false;
};

}  // namespace velmic
