// The terminal taken over for the demo, and given back as it was.
//
// enter(): raw mode (no echo, no line editing, no signals from Ctrl+C: every
// byte is a key), the cursor keys and the keypad in application mode, the
// alternate screen, the cursor hidden, autowrap off. leave() undoes all of
// it, also from the destructor. A fatal signal (SIGSEGV, SIGABRT, ...)
// leaves the terminal too before the signal takes its course, so that not
// even a crash leaves it raw: that path keeps the one process-wide record of
// the saved modes that a signal handler can reach.
#pragma once

#include <string>

namespace velmic {

class TerminalModes {
 public:
  TerminalModes() = default;
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;
  ~TerminalModes() { leave(); }

  // Keys from `in_fd`, escapes to `out_fd`. False, with `error`, when
  // `in_fd` is not a terminal.
  bool enter(int in_fd, int out_fd, std::string& error);
  // Back as enter() found it. Cancels an escape sequence cut short first.
  void leave();

 private:
  bool active_ = false;
};

}  // namespace velmic
