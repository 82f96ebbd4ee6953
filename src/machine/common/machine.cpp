#include "machine/common/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "machine/common/exit_codes.h"

namespace velmic {

Machine::Machine(const Options& options, Display& display, BreakSource& breaks, TickSource& ticks)
    : display_(display), breaks_(breaks), ticks_(ticks), last_frame_(options.frames), script_(options.keys) {
  display_.attach(*this);
}

void Machine::set_video_mode(VideoMode mode) {
  picture_.pixels.fill(0);
  // Mode 13h's default palette is not the program's; it loads its own at
  // once, so only the cleared state matters here.
  picture_.palette.fill(0);
  changes_ = unshown_ = unsunk_ = ScreenRect::whole();
  graphics_ = mode == VideoMode::Graphics;
  picture_.changed = ScreenRect::whole();
  ++picture_.version;
  display_.mode_set(mode, picture_);
  if (graphics_) unshown_ = ScreenRect{};
  apply_sink_changes();
}

// The DAC changes the colours on the screen at once.
void Machine::load_palette(Palette pal) {
  for (size_t i = 0; i < picture_.palette.size(); ++i) picture_.palette[i] = pal[i] & 0x3F;  // the DAC keeps 6 bits
  unshown_ = unsunk_ = ScreenRect::whole();
  ++picture_.version;
  show();
}

void Machine::wait_retrace() {
  hold_while_held();
  display_.wait_retrace();
}

// The BIOS's hold: the keyboard interrupt loops until the next key, with the
// other interrupts (the timer's) still served. An end from outside ends it
// too, so that a held run can always be closed.
void Machine::hold_while_held() {
  if (!held()) return;
  display_.held(true);
  for (;;) {
    display_.take_events();
    std::unique_lock lock(pressed_mutex_);
    if (!held_ || ended_from_outside()) break;
    lock.unlock();
    if (display_.wait_held()) continue;
    lock.lock();
    hold_over_.wait_for(lock, HOLD_POLL, [&] { return !held_ || end_requested_; });
  }
  {
    std::lock_guard lock(pressed_mutex_);
    held_ = false;
  }
  display_.held(false);
}

bool Machine::held() const {
  std::lock_guard lock(pressed_mutex_);
  return held_;
}

void Machine::request_end() {
  {
    std::lock_guard lock(pressed_mutex_);
    end_requested_ = true;
  }
  hold_over_.notify_all();
}

// Rows past the screen's are none of it.
void Machine::next_frame_changes(ScreenRect rows) { changes_ = ScreenRect::rows(rows.y0, rows.y1).on_screen(); }

// The one copy a frame takes on its way out: the rows the program said, into
// the screen memory, which the sinks and the display are then handed.
void Machine::copy_frame(Frame frame) {
  if (!changes_.empty()) {
    const size_t from = static_cast<size_t>(changes_.y0) * SCREEN_W;
    std::memcpy(picture_.pixels.data() + from, frame.data() + from, static_cast<size_t>(changes_.height()) * SCREEN_W);
  }
  unshown_ = unshown_.united(changes_);
  unsunk_ = unsunk_.united(changes_);
  changes_ = ScreenRect::whole();
  ++picture_.frame;
  picture_.changed = unsunk_;
  ++picture_.version;
  apply_sink_changes();
  sinks_see_frame();
  unsunk_ = ScreenRect{};
  show();
  type_scripted_keys();
}

// The display sees what changed since the picture it was handed before.
void Machine::show() {
  if (!graphics_) return;
  picture_.changed = unshown_;
  display_.show(picture_);
  unshown_ = ScreenRect{};
}

// Keys of --keys for this frame, typed while it is on the screen, so that the
// key check at the end of the frame sees them. The last frame of --frames
// types Esc ahead of them: nothing typed after it could be drawn anyway.
void Machine::type_scripted_keys() {
  if (last_frame_ && frames_shown() >= *last_frame_) {
    keys_.clear();
    enter_key(SCAN_ESC);
  }
  while (next_key_ < script_.size() && script_[next_key_].frame <= frames_shown())
    enter_key(script_[next_key_++].scan);
}

// A sink that joins mid-run knows nothing of the frames before its first:
// that one is all new to it.
void Machine::sinks_see_frame() {
  for (auto& sink : sinks_) sink->frame(picture_);
  const ScreenRect changed = picture_.changed;
  for (Joined& joined : joined_) {
    picture_.changed = joined.fresh ? ScreenRect::whole() : changed;
    joined.sink->frame(picture_);
    joined.fresh = false;
  }
  picture_.changed = changed;
}

void Machine::attach_sink(std::shared_ptr<FrameSink> sink) {
  std::lock_guard lock(sink_changes_mutex_);
  sink_changes_.push_back({std::move(sink), {}});
}

void Machine::detach_sink(std::shared_ptr<FrameSink> sink, std::function<void()> detached) {
  std::lock_guard lock(sink_changes_mutex_);
  sink_changes_.push_back({std::move(sink), detached ? std::move(detached) : [] {}});
}

// On the program's thread, between two frames: no sink is in use.
void Machine::apply_sink_changes() {
  std::vector<SinkChange> changes;
  {
    std::lock_guard lock(sink_changes_mutex_);
    changes.swap(sink_changes_);
  }
  for (SinkChange& change : changes) {
    if (!change.detached) {
      joined_.push_back({std::move(change.sink)});
      continue;
    }
    std::erase_if(joined_, [&](const Joined& j) { return j.sink == change.sink; });
    change.detached();
  }
}

void Machine::press(const KeyPress& press) {
  std::unique_lock lock(pressed_mutex_);
  if (held_) {
    const WhileHeld what = bios_while_held(press);
    if (what == WhileHeld::Kept) return;
    if (what == WhileHeld::Ended) {
      held_ = false;
      lock.unlock();
      hold_over_.notify_all();
      return;
    }
  } else if (bios_holds(press)) {
    held_ = true;
    return;
  }
  const std::optional<uint8_t> scan = bios_keystroke(press);
  if (!scan) return;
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
  for (Joined& joined : joined_) joined.sink->key(typing_frame(), scan);
}

int Machine::peek_key() {
  display_.take_events();
  type_pressed_keys();
  // An end from outside (the close button, a hang-up, Ctrl+C, SIGTERM)
  // acts as an exit key ahead of everything typed.
  if (end_requested_ || breaks_.requested()) {
    if (!end_seen_) {
      for (auto& sink : sinks_) sink->ended_from_outside(typing_frame());
      for (Joined& joined : joined_) joined.sink->ended_from_outside(typing_frame());
    }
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
  display_.write_text(text);
  if (!text.empty()) text_line_open_ = text.back() != '\n';
}

void Machine::terminate(int code) {
  ticks_.set(TickVector{});
  exit_code_ = code;
  // The sinks that joined are their owners' to finish, once let go.
  apply_sink_changes();
  joined_.clear();
  for (auto& sink : sinks_) {
    std::string error;
    if (!sink->finish(error)) {
      failures_.push_back(error);
      exit_code_ = EXIT_CODE_ERROR;
    }
  }
  display_.ended(exit_code_);
}

}  // namespace velmic
