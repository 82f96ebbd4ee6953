// The display of the libretro core: the frontend's retro_run() is the VGA.
//
// The program runs on a thread of its own and its loop stays as it is: at
// each retrace wait it hands the turn to the frontend and waits until the
// next retro_run() hands it back. Between two calls the program is always
// at the same place, inside the retrace wait with the next frame drawn but
// not yet copied, so the frontend may read the screen and save or load the
// program's state there. Exactly one of the two threads runs at any time.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "machine/common/display.h"
#include "machine/common/picture.h"

namespace velmic {

class RetroDisplay final : public Display {
 public:
  // The program's side.
  void mode_set(VideoMode mode, const Picture& screen) override;
  void show(const Picture& picture) override;
  void wait_retrace() override;
  void write_text(std::string_view text) override;  // kept for the frontend's log
  // The program's thread is about to end (START has returned).
  void program_returned();

  // The frontend's side.
  // Until the program waits at a retrace or has returned.
  void wait_for_program();
  // The program runs on to its next retrace (one frame), or to its end.
  void step();
  bool program_done() const;
  // Valid while the program waits: the screen as it was shown last, whether
  // mode 13h is set, the text written.
  const Picture& screen() const { return screen_; }
  bool graphics() const { return graphics_; }
  const std::string& text() const { return text_; }

 private:
  void hand_over(std::unique_lock<std::mutex>& lock);

  Picture screen_;
  bool graphics_ = false;
  std::string text_;

  mutable std::mutex mutex_;
  std::condition_variable turn_changed_;
  bool program_turn_ = true;  // the program starts running
  bool done_ = false;
};

}  // namespace velmic
