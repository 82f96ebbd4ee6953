// The one machine the program runs on: the screen memory and the DAC (one
// Picture), the key buffer with the BIOS keystroke table in front of it, the
// timer tick, ends from outside, scripted keys and frame sinks. Each frame
// becomes one Picture, handed to every sink and to the display; a display
// (display.h) shows it and turns its own events into press() and
// request_end().
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "machine/common/display.h"
#include "machine/common/options.h"
#include "machine/common/picture.h"
#include "machine/common/sink.h"
#include "machine/common/interrupt_sources.h"
#include "machine/keys/bios_keys.h"
#include "machine/keys/key_buffer.h"
#include "platform.h"

namespace velmic {

class Machine final : public Platform {
 public:
  // The display, tick and break sources must outlive the machine.
  Machine(const Options& options, Display& display, BreakSource& breaks, TickSource& ticks);

  void add_sink(std::unique_ptr<FrameSink> sink) { sinks_.push_back(std::move(sink)); }
  // From any thread: `sink` joins the run at the next frame copied, which it
  // is handed whole (its `changed` the whole screen), and sees every frame
  // and key after until detach_sink(). Its file is its owner's: the machine
  // never finishes it.
  void attach_sink(std::shared_ptr<FrameSink> sink);
  // From any thread: `sink` sees nothing after the frame being copied now.
  // `detached` runs on the program's thread once the machine has let it go:
  // at the next frame, mode set or end of the run.
  void detach_sink(std::shared_ptr<FrameSink> sink, std::function<void()> detached);
  // Runs the program (its START) on this machine, beside the display's own
  // loop where it has one.
  void run(const std::function<void()>& program) { display_.run(program); }

  void set_video_mode(VideoMode mode) override;
  void load_palette(Palette pal) override;
  void wait_retrace() override;
  void copy_frame(Frame frame) override;
  void next_frame_changes(ScreenRect rows) override;
  int peek_key() override;
  void flush_keys() override;
  TickVector get_tick_vector() override { return ticks_.get(); }
  void set_tick_vector(TickVector vector) override { ticks_.set(vector); }
  void write_text(std::string_view text) override;
  void terminate(int code) override;

  int exit_code() const { return exit_code_; }
  // The files that could not be written whole, one line each, for the
  // program to print once the run is over.
  const std::vector<std::string>& failures() const { return failures_; }
  // The text written last did not end its line (the report never does).
  bool text_line_open() const { return text_line_open_; }
  // The screen memory and the DAC as they are now.
  const Picture& picture() const { return picture_; }
  uint64_t frames_shown() const { return picture_.frame; }

  // From any thread: a key pressed on the backend's keyboard. The BIOS
  // table says what, if anything, it types; the key check after the frame
  // on the screen takes it. Pause holds the machine: the program stops at
  // its next retrace wait until the next key, which types nothing; the
  // timer ticks on meanwhile and the screen stays as it is.
  void press(const KeyPress& press);
  // From any thread: the run is to end from outside (the close button, a
  // hang-up, the end of input), as if Esc were typed ahead of every key.
  // Break signals do the same. Either ends a hold.
  void request_end();
  bool held() const;

 private:
  void type_scripted_keys();
  void type_pressed_keys();
  void enter_key(uint8_t scan);
  // The frame a key entered now is typed during: the one on the screen.
  uint64_t typing_frame() const { return frames_shown() == 0 ? 1 : frames_shown(); }
  void show();
  void hold_while_held();
  bool ended_from_outside() { return end_requested_ || breaks_.requested(); }
  void apply_sink_changes();
  void sinks_see_frame();

  Display& display_;
  // The frame memory at A000h and the DAC's 6-bit red, green, blue.
  Picture picture_;
  bool graphics_ = false;                        // mode 13h is set
  // The rows of the next copy that may differ from the frame in the screen
  // memory, as the program said; the whole screen when it did not, or when
  // a mode set has cleared that frame away.
  ScreenRect changes_ = ScreenRect::whole();
  // What changed since the picture the display saw last, and since the
  // frame the sinks saw last.
  ScreenRect unshown_ = ScreenRect::whole();
  ScreenRect unsunk_ = ScreenRect::whole();
  KeyBuffer keys_;
  BreakSource& breaks_;
  TickSource& ticks_;
  std::vector<std::unique_ptr<FrameSink>> sinks_;
  std::optional<uint64_t> last_frame_;           // --frames
  std::vector<ScriptedKey> script_;              // --keys
  size_t next_key_ = 0;                          // first key of script_ not yet typed
  mutable std::mutex pressed_mutex_;
  std::vector<uint8_t> pressed_;                 // keystrokes pressed, not yet in the key buffer
  bool held_ = false;                            // Pause holds the machine (guarded as pressed_)
  std::condition_variable hold_over_;            // a key or an end came while held
  // How often a hold looks at the break signals, which cannot wake it.
  static constexpr std::chrono::milliseconds HOLD_POLL{20};
  struct Joined {
    std::shared_ptr<FrameSink> sink;
    bool fresh = true;                           // has seen no frame yet
  };
  std::vector<Joined> joined_;                   // attached mid-run (program thread)
  struct SinkChange {
    std::shared_ptr<FrameSink> sink;
    std::function<void()> detached;              // empty: an attach
  };
  std::mutex sink_changes_mutex_;
  std::vector<SinkChange> sink_changes_;         // asked for, not yet made
  std::atomic<bool> end_requested_ = false;
  bool end_seen_ = false;                        // the sinks were told of the end
  int exit_code_ = 0;
  std::vector<std::string> failures_;
  bool text_line_open_ = false;
};

}  // namespace velmic
