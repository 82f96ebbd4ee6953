// A platform for unit tests: records what the program asks of the machine
// and lets a test type keys and run ticks by hand.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "machine/keys/key_buffer.h"
#include "platform.h"

namespace velmic::test {

class FakePlatform : public Platform {
 public:
  void set_video_mode(VideoMode mode) override { calls.push_back(mode == VideoMode::Graphics ? "mode13" : "mode03"); }
  void load_palette(Palette pal) override {
    calls.push_back("palette");
    std::copy(pal.begin(), pal.end(), dac.begin());
  }
  void wait_retrace() override { calls.push_back("retrace"); }
  void copy_frame(Frame frame) override {
    calls.push_back("copy");
    const int first = keeps_rows ? changes_first : 0, end = keeps_rows ? changes_end : SCREEN_H;
    if (first < end)
      std::copy(frame.begin() + first * SCREEN_W, frame.begin() + end * SCREEN_W, screen.begin() + first * SCREEN_W);
    changes_first = 0, changes_end = SCREEN_H;
    ++frames;
  }
  void next_frame_changes(ScreenRect rows) override { changes_first = rows.y0, changes_end = rows.empty() ? rows.y0 : rows.y1; }
  int peek_key() override { return keys.peek(); }
  void flush_keys() override {
    calls.push_back("flush");
    keys.clear();
  }
  TickVector get_tick_vector() override { return vector; }
  void set_tick_vector(TickVector v) override {
    calls.push_back(v.handler ? "tick-on" : "tick-off");
    vector = v;
  }
  void write_text(std::string_view text) override { out += text; }
  void terminate(int code) override {
    calls.push_back("terminate");
    exit_code = code;
  }

  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) vector.handler(vector.context);
  }

  std::vector<std::string> calls;
  std::array<uint8_t, PALETTE_BYTES> dac{};
  std::array<uint8_t, SCREEN_BYTES> screen{};
  int frames = 0;
  bool keeps_rows = false;  // copies only the rows the program says changed
  int changes_first = 0, changes_end = SCREEN_H;  // those of the next copy
  KeyBuffer keys;
  TickVector vector{};
  std::string out;
  int exit_code = -1;
};

}  // namespace velmic::test
