// A frame on its way out of the program: the screen memory with the palette
// it is shown in, and the exchange that hands the newest one to a thread
// that shows it (the window's display, the terminal's output).
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "types.h"

namespace velmic {

struct Picture {
  std::array<uint8_t, SCREEN_BYTES> pixels{};   // palette indices
  std::array<uint8_t, PALETTE_BYTES> palette{};  // 6-bit DAC levels
  uint64_t frame = 0;    // the frames shown by then (0: the cleared screen before the first)
  uint64_t version = 0;  // counts the pictures handed over; a new one has a higher version

  // The same image: the same pixels in the same colours.
  bool same_image(const Picture& other) const { return pixels == other.pixels && palette == other.palette; }
};

// Three pictures: one the producer fills, one the consumer shows, and the
// newest finished one between them. Neither side ever touches the other's
// picture, so a shown picture is never half of one frame and half of
// another; the lock guards only the exchange of places. Waking the consumer
// is the caller's business.
class PictureExchange {
 public:
  Picture& back() { return slots_[back_]; }  // the producer's
  // The back picture is finished: it becomes the newest.
  void publish();
  // The consumer's side: takes the newest picture, if one came since the
  // last take. True when front() changed.
  bool take_newest();
  bool has_newer() const;
  const Picture& front() const { return slots_[front_]; }  // the consumer's

 private:
  std::array<Picture, 3> slots_{};
  int back_ = 0, newest_ = 1, front_ = 2;
  bool fresh_ = false;  // newest_ holds a picture not taken yet
  mutable std::mutex mutex_;
};

}  // namespace velmic
