// A held button repeats as a held key of a PC keyboard does: one keystroke
// when it goes down, then, while it stays down, the AT keyboard's default
// typematic repeat: a first repeat after 500 ms, then 10.9 a second.
//
// The time is the emulated one, frames of mode 13h (70.086 Hz), so a run
// repeats the same keys however fast the frontend runs it: 35 frames to the
// first repeat, then one every 6 or 7.
#pragma once

#include <cstdint>

namespace velmic {

class Typematic {
 public:
  // The button's state at this frame; true when it types a keystroke now.
  bool step(bool down);

  // The state, for save states.
  uint32_t held_frames = 0;  // frames since it went down, 0 while up
  uint32_t repeats = 0;      // repeats typed since it went down
  bool down = false;
};

}  // namespace velmic
