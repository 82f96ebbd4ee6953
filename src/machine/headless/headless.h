// The headless backend: the display that shows nothing. The retrace wait
// returns at once; frames go only to the sinks (--dump, --screenshot,
// --record).
#pragma once

#include "machine/common/display.h"

namespace velmic {

class Headless final : public Display {};

}  // namespace velmic
