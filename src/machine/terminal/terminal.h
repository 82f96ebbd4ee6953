// The terminal backend: the screen in the terminal's character cells, the
// keyboard from its input.
//
// Standard input and output must be a terminal. Mode 13h takes it over
// (terminal_modes.h) and draws in it through a thread of its own
// (terminal_output.h); text mode gives it back as it was, so the report
// lands on the normal screen. A terminal has no vsync: the 70 Hz timer of
// mode 13h is the retrace. A closed terminal ends the run from outside.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine/common/display.h"
#include "machine/host/retrace_timer.h"
#include "machine/terminal/terminal_keys.h"
#include "machine/terminal/terminal_modes.h"
#include "machine/terminal/terminal_output.h"

namespace velmic {

class Terminal final : public Display {
 public:
  // Null, with `error` set to one line, when standard input or output is
  // not a terminal.
  static std::unique_ptr<Terminal> open(std::string& error);
  ~Terminal() override;

  void mode_set(VideoMode mode, const Picture& cleared) override;
  void show(const Picture& picture) override;
  void wait_retrace() override;
  void take_events() override;

 private:
  explicit Terminal(ColourDepth depth) : depth_(depth) {}
  void take_over(const Picture& cleared);
  void give_back();
  void read_keys();

  ColourDepth depth_;
  TerminalModes modes_;
  TerminalOutput output_;
  TerminalKeys keys_;
  std::vector<KeyPress> presses_;
  RetraceTimer timer_;
  bool graphics_ = false;
  bool input_closed_ = false;  // hung up, or never taken over: nothing more to read
};

}  // namespace velmic
