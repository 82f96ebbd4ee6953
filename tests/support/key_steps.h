// Frames a program showed while keys were typed into it, explained step by
// step against the headless program: at each first difference, the step of
// the key typed at that time, taken at that frame, must account for the new
// frame exactly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dumps.h"

namespace velmic::test {

// A stretch of frames in which one kind of key was typed.
struct KeyPhase {
  std::string name;
  std::optional<uint8_t> scan;  // the step its keys take; none for keys that type nothing
  size_t from = 0, to = 0;      // the frames (from 0) in which its steps can show
  int presses = 1;              // keys typed in it
  int steps = 0;                // the steps found in it
};

// Counts each phase's steps in `shown`, the frames `program` showed from its
// start; "" when every changed frame is a step of the phase it came in, else
// what is wrong.
std::string explain_by_key_steps(const std::string& program, const std::vector<Pixels>& shown,
                                 std::vector<KeyPhase>& phases);

// Frames a program showed while keys were typed one at a time, each after
// the step of the one before had shown: in order, each changed frame must
// be the step of the next of `scans`, taken at that frame, and every key
// must have taken one. `as_shown` turns a frame of the headless program's
// palette indices into what `shown` holds. "" when it is so, else what is
// wrong; `steps` gets the keys found, as --keys takes them.
std::string explain_by_steps_in_order(const std::string& program, const std::vector<Pixels>& shown,
                                      const std::vector<uint8_t>& scans,
                                      const std::function<Pixels(const Pixels&)>& as_shown,
                                      std::vector<KeyAt>& steps);

// The light's marker (colour 255), at the screen's centre in `before`, has
// moved left along its row (100) in `after`: what Left does first.
void expect_marker_moved_left(const Pixels& before, const Pixels& after);

}  // namespace velmic::test
