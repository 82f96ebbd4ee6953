// The headless backend: no display, the retrace wait returns at once, frames
// go only to the sinks (--dump, --screenshot, --record).
#pragma once

#include "machine/common/machine.h"

namespace velmic {

class Headless final : public Machine {
 public:
  using Machine::Machine;
};

}  // namespace velmic
