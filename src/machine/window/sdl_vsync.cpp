#include "machine/window/sdl_vsync.h"

namespace velmic {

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

}  // namespace velmic
