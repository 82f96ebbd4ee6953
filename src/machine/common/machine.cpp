#include "machine/common/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "machine/common/exit_codes.h"

namespace velmic {

Machine::Machine(const Options& options, BreakSource& breaks, TickSource& ticks)
    : breaks_(breaks), ticks_(ticks), last_frame_(options.frames), script_(options.keys) {}

void Machine::set_video_mode(VideoMode) {
  screen_.fill(0);
  changes_ = ALL_ROWS;
  // Mode 13h's default palette is not the program's; it loads its own at
  // once, so only the cleared state matters here.
  dac_.fill(0);
}

void Machine::load_palette(Palette pal) {
  for (size_t i = 0; i < dac_.size(); ++i) dac_[i] = pal[i] & 0x3F;  // the DAC keeps 6 bits
}

// Rows past the screen's are none of it.
void Machine::next_frame_changes(int first, int end) {
  changes_ = Rows{std::max(first, 0), std::min(end, SCREEN_H)};
}

void Machine::copy_frame(Frame frame) {
  if (changes_.first < changes_.end) {
    const size_t from = static_cast<size_t>(changes_.first) * SCREEN_W;
    const size_t bytes = static_cast<size_t>(changes_.end - changes_.first) * SCREEN_W;
    std::memcpy(screen_.data() + from, frame.data() + from, bytes);
  }
  changes_ = ALL_ROWS;
  ++frames_shown_;
  for (auto& sink : sinks_) sink->frame(frames_shown_, screen_, dac_);
  type_scripted_keys();
}

void Machine::copy_picture(Picture& picture) const {
  picture.frame = frames_shown_;
  picture.pixels = screen_;
  picture.palette = dac_;
}

// Keys of --keys for this frame, typed while it is on the screen, so that the
// key check at the end of the frame sees them. The last frame of --frames
// types Esc ahead of them: nothing typed after it could be drawn anyway.
void Machine::type_scripted_keys() {
  if (last_frame_ && frames_shown_ >= *last_frame_) {
    keys_.clear();
    enter_key(SCAN_ESC);
  }
  while (next_key_ < script_.size() && script_[next_key_].frame <= frames_shown_)
    enter_key(script_[next_key_++].scan);
}

void Machine::press(const KeyPress& press) {
  const std::optional<uint8_t> scan = bios_keystroke(press);
  if (!scan) return;
  std::lock_guard lock(pressed_mutex_);
  // As many as the key buffer can hold; more would be dropped there anyway.
  if (pressed_.size() < static_cast<size_t>(KeyBuffer::CAPACITY)) pressed_.push_back(*scan);
}

void Machine::type_pressed_keys() {
  std::lock_guard lock(pressed_mutex_);
  for (const uint8_t scan : pressed_) enter_key(scan);
  pressed_.clear();
}

// Only keys the buffer took are the session's: one typed into a full buffer
// was lost on the PC too.
void Machine::enter_key(uint8_t scan) {
  if (!keys_.push(scan)) return;
  for (auto& sink : sinks_) sink->key(typing_frame(), scan);
}

int Machine::peek_key() {
  type_pressed_keys();
  // An end from outside (the close button, a hang-up, Ctrl+C, SIGTERM)
  // acts as an exit key ahead of everything typed.
  if (end_requested_ || breaks_.requested()) {
    if (!end_seen_)
      for (auto& sink : sinks_) sink->ended_from_outside(typing_frame());
    end_seen_ = true;
    return SCAN_ESC;
  }
  return keys_.peek();
}

// Keys pressed since the key check go with the rest.
void Machine::flush_keys() {
  {
    std::lock_guard lock(pressed_mutex_);
    pressed_.clear();
  }
  keys_.clear();
}

void Machine::write_text(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (!text.empty()) text_line_open_ = text.back() != '\n';
}

void Machine::terminate(int code) {
  ticks_.set(TickVector{});
  exit_code_ = code;
  for (auto& sink : sinks_) {
    std::string error;
    if (!sink->finish(error)) {
      failures_.push_back(error);
      exit_code_ = EXIT_CODE_ERROR;
    }
  }
}

}  // namespace velmic
