// A display with a loop of its own: the frame loop on a thread of its own,
// the PC's processor, and the thread that calls run() as the VGA.
//
// The frame loop's retrace wait is a 70.086 Hz timer, the VGA's mode 13h,
// whatever the display's refresh rate. Each finished frame goes into a triple
// buffer; the display thread handles the window system's events and puts the
// newest complete frame on the display at each of its vsyncs (a frame that
// came and went between two vsyncs is not shown, on a display faster than
// 70 Hz a frame is shown twice). Where presents do not wait for vsync, each
// new frame is presented as it comes. Nothing the frame loop does waits for a
// present, except with --display-rate, where the retrace wait is the display's
// vsync again: the demo then runs at the display's own rate.
//
// Mode changes are handed to the display thread and waited for, so that the
// window is shown before the first frame and hidden before the exit report.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "machine/common/display.h"
#include "machine/common/picture.h"
#include "machine/host/retrace_timer.h"

namespace velmic {

class DisplayThread : public Display {
 public:
  // With `display_rate`, the retrace wait is the display's vsync where it paces.
  explicit DisplayThread(bool display_rate) : display_rate_(display_rate) {}

  // Runs `program` (the frame loop) on a thread of its own and the display on
  // this one, until the program has returned.
  void run(const std::function<void()>& program) override;

  // The frame loop's side.
  void mode_set(VideoMode mode, const Picture& cleared) override;
  void show(const Picture& picture) override;
  void wait_retrace() override;

 protected:
  // The display's side, called only on the thread that called run().
  virtual void set_shown(bool shown) = 0;  // mode 13h shows the display, text mode hides it
  // Puts `picture` on the display; where presents wait for vsync, returns at
  // the display's next vsync.
  virtual void present(const Picture& picture) = 0;
  // Whether present() waits for the display's vsync. May turn false for good
  // once presents have turned out not to wait.
  virtual bool vsync_paces() = 0;
  // Handles the window system's events that have come (its keys go to the
  // machine's press(), its close button to request_end()); returns at once.
  virtual void take_window_events() = 0;
  // The picture the display shows now, null while it shows none.
  const Picture* on_screen() const { return shown_ ? &pictures_.front() : nullptr; }

 private:
  // Longest sleep of the display thread between two looks at the window
  // system's events; a new picture or a mode change wakes it earlier. (SDL's
  // own wait, woken from another thread, can send its wake-up to a window
  // X no longer knows, which ends the process.)
  static constexpr std::chrono::milliseconds EVENT_POLL{20};
  // Longest wait of a mode set for the display to show or hide.
  static constexpr std::chrono::seconds MODE_SET_WAIT{2};

  struct Requests {
    bool program_done = false;
    uint64_t mode_request = 0;  // 0: no mode change waiting
    bool shown = false;
  };

  void wake();
  void wait_for_wake(std::chrono::milliseconds timeout);
  void publish(const Picture& picture);
  void show_pictures();
  Requests take_requests();
  void apply_mode(const Requests& requests);
  void presented(uint64_t version);
  bool wait_for_vsync();

  const bool display_rate_;
  PictureExchange pictures_;
  uint64_t version_ = 0;          // of the last picture handed over (frame loop)
  bool graphics_ = false;         // mode 13h is set (frame loop)
  RetraceTimer timer_;            // the VGA's retrace (frame loop)
  bool shown_ = false;            // the display shows pictures (display thread)

  std::mutex mutex_;              // guards what follows
  std::condition_variable changed_;
  bool program_done_ = false;
  uint64_t mode_request_ = 0;     // counts mode changes asked for
  uint64_t mode_done_ = 0;        // and those done
  bool want_shown_ = false;
  uint64_t presented_version_ = 0;
  bool vsync_ = false;            // vsync_paces() after the last present
  bool woken_ = false;            // something for the display thread to do
  std::condition_variable wake_;
};

}  // namespace velmic
