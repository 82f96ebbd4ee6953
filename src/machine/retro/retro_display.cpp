/*
 * Passes the turn between the program's thread and the frontend's with a flag, a mutex and a
 * condition variable. The program gives up the turn in wait_retrace() or program_returned();
 * step() gives it back and blocks until it is given up again. The picture and the text are used
 * without the lock, so each side may touch them only during its own turn.
 */
#include "machine/retro/retro_display.h"

#include <algorithm>

namespace velmic {

// Text mode's screen is black: the core has no font to draw the report with.
void RetroDisplay::mode_set(VideoMode mode, const Picture& screen) {
  graphics_ = mode == VideoMode::Graphics;
  screen_ = screen;
  if (graphics_) return;
  screen_.pixels.fill(0);
  screen_.palette.fill(0);
}

void RetroDisplay::show(const Picture& picture) {
  screen_.palette = picture.palette;
  const ScreenRect rows = picture.changed.on_screen();
  // Rows outside the changed range keep what mode_set() or an earlier call put there.
  if (!rows.empty())
    std::copy_n(picture.pixels.begin() + rows.y0 * SCREEN_W, rows.height() * SCREEN_W,
                screen_.pixels.begin() + rows.y0 * SCREEN_W);
  screen_.frame = picture.frame;
  screen_.version = picture.version;
}

void RetroDisplay::write_text(std::string_view text) { text_ += text; }

void RetroDisplay::wait_retrace() {
  std::unique_lock lock(mutex_);
  program_turn_ = false;
  hand_over(lock);
  turn_changed_.wait(lock, [&] { return program_turn_; });
}

void RetroDisplay::program_returned() {
  std::unique_lock lock(mutex_);
  done_ = true;
  program_turn_ = false;
  hand_over(lock);
}

void RetroDisplay::hand_over(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  turn_changed_.notify_all();
  lock.lock();
}

void RetroDisplay::wait_for_program() {
  std::unique_lock lock(mutex_);
  turn_changed_.wait(lock, [&] { return !program_turn_; });
}

void RetroDisplay::step() {
  std::unique_lock lock(mutex_);
  // Once the program has returned, nothing would give the turn back and the wait below would never
  // end.
  if (done_) return;
  program_turn_ = true;
  hand_over(lock);
  turn_changed_.wait(lock, [&] { return !program_turn_; });
}

bool RetroDisplay::program_done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

}  // namespace velmic
