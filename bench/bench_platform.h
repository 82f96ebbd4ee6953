// A machine with no I/O for timing frames: the retrace is always there, no
// key is ever pending, no tick ever comes, and a presented frame is copied
// into a 64,000-byte screen as the headless backend copies it.
#pragma once

#include <array>
#include <cstring>

#include "platform.h"

namespace velmic::bench {

class BenchPlatform final : public Platform {
 public:
  void set_video_mode(VideoMode) override {}
  void load_palette(Palette) override {}
  void wait_retrace() override {}
  void copy_frame(Frame frame) override { std::memcpy(screen.data(), frame.data(), screen.size()); }
  int peek_key() override { return -1; }
  void flush_keys() override {}
  TickVector get_tick_vector() override { return {}; }
  void set_tick_vector(TickVector) override {}
  void write_text(std::string_view) override {}
  void terminate(int) override {}

  std::array<uint8_t, SCREEN_BYTES> screen{};  // the presented frame
};

}  // namespace velmic::bench
