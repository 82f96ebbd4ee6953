#include "platform/sdl_vsync.h"

#include <cerrno>
#include <ctime>

namespace velmic {

namespace {

int64_t clock_ns(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

int64_t monotonic_ns() { return clock_ns(CLOCK_MONOTONIC); }
int64_t process_cpu_ns() { return clock_ns(CLOCK_PROCESS_CPUTIME_ID); }

bool VsyncCheck::frame(int64_t wall_ns, int64_t cpu_ns) {
  if (failed_) return false;
  if (warmup_left_ > 0) {
    --warmup_left_;
    return true;
  }
  ++frames_;
  wall_ns_ += wall_ns;
  cpu_ns_ += cpu_ns;
  if (frames_ < FRAMES_PER_CHECK) return true;
  const bool at_display_rate = wall_ns_ >= MIN_PERIOD_NS * frames_;
  const bool mostly_asleep = 2 * cpu_ns_ <= wall_ns_;
  failed_ = !(at_display_rate && mostly_asleep);
  frames_ = 0;
  wall_ns_ = cpu_ns_ = 0;
  return !failed_;
}

void RetraceTimer::wait() {
  const int64_t now = monotonic_ns();
  if (first_tick_ns_ < 0) first_tick_ns_ = now;
  const int64_t since_first = now - first_tick_ns_;
  const int64_t ticks = (since_first + VGA_RETRACE_PERIOD_NS - 1) / VGA_RETRACE_PERIOD_NS;
  const int64_t next = first_tick_ns_ + ticks * VGA_RETRACE_PERIOD_NS;
  const timespec until{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace velmic
