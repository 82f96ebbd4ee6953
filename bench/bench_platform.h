// A machine with no I/O for timing frames: the retrace is always there, no
// key is ever pending, no tick ever comes, and a presented frame is copied
// into a 64,000-byte screen as the headless backend copies it: the rows the
// program says changed, or all of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>

#include "platform.h"

namespace velmic::bench {

class BenchPlatform final : public Platform {
 public:
  void set_video_mode(VideoMode) override {}
  void load_palette(Palette) override {}
  void wait_retrace() override {}
  void copy_frame(Frame frame) override {
    copied = ScreenRect::rows(first_, std::max(first_, end_));
    if (first_ < end_) std::memcpy(screen.data() + first_ * SCREEN_W, frame.data() + first_ * SCREEN_W,
                                   static_cast<size_t>(end_ - first_) * SCREEN_W);
    first_ = 0, end_ = SCREEN_H;
  }
  void next_frame_changes(ScreenRect rows) override { first_ = rows.y0, end_ = rows.empty() ? rows.y0 : rows.y1; }
  int peek_key() override { return -1; }
  void flush_keys() override {}
  TickVector get_tick_vector() override { return {}; }
  void set_tick_vector(TickVector) override {}
  void write_text(std::string_view) override {}
  void terminate(int) override {}

  std::array<uint8_t, SCREEN_BYTES> screen{};  // the presented frame
  ScreenRect copied = ScreenRect::whole();      // the rows its copy took

 private:
  int first_ = 0, end_ = SCREEN_H;  // the rows the next copy takes
};

}  // namespace velmic::bench
