#include "machine/window/display_thread.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace velmic {

void DisplayThread::run(const std::function<void()>& program) {
  {
    std::lock_guard lock(mutex_);
    vsync_ = vsync_paces();
  }
  std::thread frame_loop([&] {
    program();
    {
      std::lock_guard lock(mutex_);
      program_done_ = true;
    }
    wake();
  });
  show_pictures();
  frame_loop.join();
}

// --- the frame loop's side

void DisplayThread::mode_set(VideoMode mode, const Picture& cleared) {
  graphics_ = mode == VideoMode::Graphics;
  if (graphics_) publish(cleared);  // the cleared screen, until the first frame
  std::unique_lock lock(mutex_);
  want_shown_ = graphics_;
  const uint64_t request = ++mode_request_;
  lock.unlock();
  wake();
  lock.lock();
  // Bounded: a display stuck in a present (a compositor that holds back the
  // vsync of a hidden window) must not keep the program from ending.
  changed_.wait_for(lock, MODE_SET_WAIT, [&] { return mode_done_ >= request; });
}

void DisplayThread::show(const Picture& picture) { publish(picture); }

void DisplayThread::wait_retrace() {
  if (!graphics_) return;
  if (display_rate_ && wait_for_vsync()) return;
  timer_.wait();
}

// The screen as it is now becomes the newest picture: the one copy a frame
// takes on its way from the machine to the display thread (of the rows that
// changed).
void DisplayThread::publish(const Picture& picture) {
  pictures_.publish(picture);
  version_ = picture.version;
  wake();
}

// With --display-rate and a vsync that paces: the retrace is over once the
// last picture handed over has been presented. False when vsync does not
// pace (any more): the timer is the retrace.
bool DisplayThread::wait_for_vsync() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !vsync_ || presented_version_ >= version_; });
  return vsync_;
}

void DisplayThread::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_one();
}

// --- the display's side

void DisplayThread::wait_for_wake(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, timeout, [&] { return woken_; });
  woken_ = false;
}

// The VGA: where vsync paces (and the frame loop does not wait for it), the
// newest picture at every vsync, again if nothing newer came; else each new
// picture as it comes.
void DisplayThread::show_pictures() {
  for (;;) {
    const bool every_vsync = shown_ && !display_rate_ && vsync_paces();
    if (!every_vsync && !pictures_.has_newer()) wait_for_wake(EVENT_POLL);
    take_window_events();
    const Requests requests = take_requests();
    apply_mode(requests);
    if (requests.program_done) return;
    if (!shown_) continue;
    const bool fresh = pictures_.take_newest();
    if (!fresh && !every_vsync) continue;
    present(pictures_.front());
    presented(pictures_.front().version);
  }
}

DisplayThread::Requests DisplayThread::take_requests() {
  std::lock_guard lock(mutex_);
  Requests requests;
  requests.program_done = program_done_;
  if (mode_done_ < mode_request_) requests.mode_request = mode_request_;
  requests.shown = want_shown_;
  return requests;
}

void DisplayThread::apply_mode(const Requests& requests) {
  if (requests.mode_request == 0) return;
  if (requests.shown != shown_) set_shown(requests.shown);
  shown_ = requests.shown;
  if (shown_) {
    // The cleared screen is on the display before the mode set returns.
    pictures_.take_newest();
    present(pictures_.front());
  }
  {
    std::lock_guard lock(mutex_);
    mode_done_ = requests.mode_request;
    presented_version_ = std::max(presented_version_, shown_ ? pictures_.front().version : 0);
    vsync_ = vsync_paces();
  }
  changed_.notify_all();
}

void DisplayThread::presented(uint64_t version) {
  {
    std::lock_guard lock(mutex_);
    presented_version_ = version;
    vsync_ = vsync_paces();
  }
  changed_.notify_all();
}

}  // namespace velmic
