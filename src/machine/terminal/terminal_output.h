// The picture's way to the terminal: a thread of its own, so that the frame
// loop never waits for the terminal.
//
// show() hands the latest frame over (a PictureExchange) and returns; the
// thread draws whatever frame is newest when the terminal has taken the
// previous one, so
// when the terminal cannot keep up (a slow link) frames are dropped from the
// output, never from the program. It writes to a non-blocking descriptor of
// its own for the terminal, draws the frame anew when the terminal's size
// changes (SIGWINCH), and stops at once, even halfway through a frame.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "machine/common/picture.h"
#include "machine/terminal/terminal_picture.h"

namespace velmic {

// Columns and rows of the terminal at `fd`; 80 x 24 when it does not say.
struct TerminalSize {
  int cols = 80, rows = 24;
};
TerminalSize terminal_size(int fd);

class TerminalOutput {
 public:
  TerminalOutput() = default;
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;
  ~TerminalOutput() { stop(); }

  // Starts the thread on the terminal at `fd` (its own descriptor for it
  // stays non-blocking). SIGWINCH must be blocked in every thread.
  bool start(int fd, ColourDepth depth, std::string& error);
  // The frame to show next, with the palette it is in.
  void show(const Picture& picture);
  // Joined before it returns; what the terminal was sent may end inside an
  // escape sequence.
  void stop();

 private:
  void run();
  void wake();
  // The thread's steps: the wake-up pipe read (true when it is to stop); a
  // new size taken (true when one came); some of the pending escapes
  // written (false when the terminal is gone); the newest frame taken;
  // that frame drawn into the pending escapes.
  bool woken_to_stop();
  bool resized();
  bool write_some();
  bool take_frame();
  void draw();

  int tty_fd_ = -1;      // non-blocking, for the picture
  int wake_read_ = -1, wake_write_ = -1;
  int resize_fd_ = -1;   // SIGWINCH as a descriptor
  ColourDepth depth_ = ColourDepth::True;
  PictureExchange pictures_;
  std::atomic<bool> stopping_ = false;
  // The thread's own: the palette of its picture and what it still has to write.
  std::array<uint8_t, PALETTE_BYTES> dac_{};
  bool palette_set_ = false;
  bool drawn_any_ = false;  // a frame was taken
  TerminalPicture picture_;
  std::string pending_;
  size_t written_ = 0;
  std::thread thread_;
};

}  // namespace velmic
