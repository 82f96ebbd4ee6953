// A frame on its way out of the program: the screen memory with the palette
// it is shown in and what changed since the picture before; and the exchange
// that hands the newest one to a thread that shows it (the window's display,
// the terminal's output).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "screen_rect.h"
#include "types.h"

namespace velmic {

struct Picture {
  std::array<uint8_t, SCREEN_BYTES> pixels{};   // palette indices
  std::array<uint8_t, PALETTE_BYTES> palette{};  // 6-bit DAC levels
  uint64_t frame = 0;    // the frames shown by then (0: the cleared screen before the first)
  uint64_t version = 0;  // counts the pictures made; a new one has a higher version
  // The part of the image that may look different from the picture before:
  // the program's own word on the rows it drew, the whole screen after a
  // mode set or a new palette (every pixel may change colour).
  ScreenRect changed = ScreenRect::whole();
};

// Three pictures: one the producer fills, one the consumer shows, and the
// newest finished one between them. Neither side ever touches the other's
// picture, so a shown picture is never half of one frame and half of
// another; the lock guards only the exchange of places. Waking the consumer
// is the caller's business.
class PictureExchange {
 public:
  // The producer's side: `picture` becomes the newest. Only what changed
  // since the slot it goes into last held a picture is copied.
  void publish(const Picture& picture);
  // The consumer's side: takes the newest picture, if one came since the
  // last take. True when front() changed; its `changed` then covers every
  // picture published since the one taken before.
  bool take_newest();
  bool has_newer() const;
  const Picture& front() const { return slots_[front_]; }  // the consumer's

 private:
  std::array<Picture, 3> slots_{};
  // Per slot, what changed since it last took a picture (all of it at first).
  std::array<ScreenRect, 3> stale_{ScreenRect::whole(), ScreenRect::whole(), ScreenRect::whole()};
  int back_ = 0, newest_ = 1, front_ = 2;
  bool fresh_ = false;      // newest_ holds a picture not taken yet
  ScreenRect untaken_ = ScreenRect::whole();  // changed since the consumer's last take
  mutable std::mutex mutex_;
};

}  // namespace velmic
