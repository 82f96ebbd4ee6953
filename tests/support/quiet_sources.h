// Interrupt sources for a machine in a test: a timer that never ticks and
// no break ever asked for.
#pragma once

#include "machine/common/interrupt_sources.h"

namespace velmic::test {

class NoTicks final : public TickSource {
 public:
  TickVector get() const override { return {}; }
  void set(TickVector) override {}
};

class NoBreaks final : public BreakSource {
 public:
  bool requested() override { return false; }
};

}  // namespace velmic::test
