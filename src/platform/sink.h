// Something that keeps the frames a backend shows: a dump, a screenshot, a
// recording. Sinks see every frame as it is copied to the screen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace velmic {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Frame `number` (from 1) as shown, with the palette it was shown in.
  virtual void frame(uint64_t number, Frame pixels, Palette palette) = 0;
  // The run is over: write out what is left. False, with `error` set to one
  // line naming the file and the problem, when the file could not be written
  // whole (nothing truncated is left behind).
  virtual bool finish(std::string& error) = 0;
};

}  // namespace velmic
