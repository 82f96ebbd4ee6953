// The window's capture keys, which the program never sees (the BIOS check
// drops F12 in every form): F12 writes the frame on the screen as an indexed
// PNG, Shift+F12 starts and stops a recording of the frames shown. Both go
// into the pictures folder (host/pictures.h), named with the variant, the
// date and the time, at the captures' size (--capture-4-3); one line on
// standard error says where each went, or why it could not be written, and
// the run goes on either way.
//
// The keys come on the display thread, the frames on the program's: files
// are encoded and written on a thread of this one's own, and a recording
// joins the machine's sinks at its next frame (Machine::attach_sink).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "machine/common/picture.h"
#include "machine/common/sink.h"
#include "machine/files/capture.h"

namespace velmic {

class Machine;

// What a hotkey recording is written as, by its name's extension, as
// --record takes it (capture.h): "png" an animated PNG, "gif", "mp4".
constexpr std::string_view HOTKEY_RECORDING = "png";

class HotkeyCaptures {
 public:
  // Files named `variant`-DATE-TIME in `folder` ("": the current one);
  // messages start with `program`.
  HotkeyCaptures(std::string program, std::string variant, std::string folder, CaptureSize size);
  ~HotkeyCaptures();  // writes what is still waiting
  HotkeyCaptures(const HotkeyCaptures&) = delete;
  HotkeyCaptures& operator=(const HotkeyCaptures&) = delete;

  // The display thread's: the picture on the screen, copied here.
  void screenshot(const Picture& shown);
  void start_or_stop_recording(Machine& machine);
  // The program's thread, as the run leaves mode 13h: a recording still
  // going is finished, and every file written, before this returns.
  void finish(Machine& machine);

 private:
  void run_jobs();
  void add_job(std::function<void()> job);
  void wait_until_idle();
  void say(const std::string& message) const;
  std::string new_name(std::string_view extension) const;
  void write_screenshot(const Picture& picture);
  void finish_recording(const std::shared_ptr<FrameSink>& sink, const std::string& path);

  const std::string program_, variant_, folder_;
  const CaptureSize size_;
  std::shared_ptr<FrameSink> recording_;  // the one going (display thread, then finish())
  std::string recording_path_;

  std::mutex mutex_;                      // guards what follows
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool closing_ = false;
  std::thread worker_;
};

}  // namespace velmic
