// Something that keeps what a backend shows: a dump, a screenshot, a
// recording, the keys of the session. Sinks see every frame as it is copied
// to the screen and every key as the key buffer takes it.
#pragma once

#include <cstdint>
#include <string>

#include "machine/common/picture.h"

namespace velmic {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Frame `picture.frame` (from 1) as shown, with the palette it was shown
  // in; `picture.changed` holds all that changed since the frame before.
  virtual void frame(const Picture& picture) = 0;
  // The key buffer took `scan` during frame `frame` (typed while it was
  // shown, so that the key check after it saw the key).
  virtual void key(uint64_t /*frame*/, uint8_t /*scan*/) {}
  // The key check after frame `frame` found the run ended from outside (a
  // break signal, the window closed): an exit key ahead of every key typed.
  virtual void ended_from_outside(uint64_t /*frame*/) {}
  // The run is over: write out what is left. False, with `error` set to one
  // line naming the file and the problem, when the file could not be written
  // whole (nothing truncated is left behind).
  virtual bool finish(std::string& error) = 0;
};

}  // namespace velmic
