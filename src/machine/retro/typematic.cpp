#include "machine/retro/typematic.h"

namespace velmic {

namespace {

// Exact times, as integers: a frame is 800 x 449 dots of the 25.175 MHz
// clock; the n-th repeat (from 0) is due at 1/2 + n / 10.9 s. Held for
// `frames`, the repeat is due once frames * 359200 / 25175000 >= 1/2 + n * 10 / 109,
// that is frames * 359200 * 218 >= 25175000 * (109 + 20 n).
constexpr uint64_t FRAME_DOTS = 800 * 449;
constexpr uint64_t DOT_CLOCK = 25175000;

bool repeat_due(uint64_t frames, uint64_t n) { return frames * FRAME_DOTS * 218 >= DOT_CLOCK * (109 + 20 * n); }

}  // namespace

bool Typematic::step(bool now_down) {
  const bool went_down = now_down && !down;
  down = now_down;
  if (!down) {
    held_frames = repeats = 0;
    return false;
  }
  if (went_down) return true;
  ++held_frames;
  if (!repeat_due(held_frames, repeats)) return false;
  ++repeats;
  return true;
}

}  // namespace velmic
