// What a backend is: a display. The Machine does everything the program
// asks of the PC (machine.h) and hands the display what there is to see and
// the moments that matter to it; the display shows the one picture it is
// handed and turns its own events into the machine's terms (press(),
// request_end()). Headless is the display that shows nothing.
//
// Every call but run() comes from the program's thread.
#pragma once

#include <functional>
#include <string_view>

#include "machine/common/picture.h"
#include "platform.h"

namespace velmic {

class Machine;

class Display {
 public:
  virtual ~Display() = default;

  // Runs the program (its START). A display with a loop of its own (a
  // window's events) runs the program on a thread beside it, and returns
  // once the program has.
  virtual void run(const std::function<void()>& program) { program(); }
  // A mode set: mode 13h shows `screen` (cleared) until the first frame;
  // text mode gives the display back, `screen` the picture it showed last.
  virtual void mode_set(VideoMode /*mode*/, const Picture& /*screen*/) {}
  // In mode 13h, the screen as it is now: after each frame's copy and each
  // palette load. Only `picture.changed` may look different from the
  // picture shown before.
  virtual void show(const Picture& /*picture*/) {}
  // Returns once the next vertical retrace is in progress.
  virtual void wait_retrace() {}
  // At each key check: the display's own events go to the machine now.
  virtual void take_events() {}
  // The program's text (INT 21h function 09h), to standard output unless
  // the display shows it itself.
  virtual void write_text(std::string_view text);
  // The run is over, every file finished: `exit_code` is the process's.
  virtual void ended(int /*exit_code*/) {}
  // The machine is held by Pause (true) until the key that ends the hold
  // (false).
  virtual void held(bool /*on*/) {}
  // While held: a short wait that gives the display's own loop its turn, so
  // that the key ending the hold can come (the page's browser). False when
  // the display has no such loop to wait for: the machine then waits for
  // press() itself.
  virtual bool wait_held() { return false; }

  // Called once, by the machine the display serves, before any call above.
  void attach(Machine& machine) { machine_ = &machine; }

 protected:
  Machine& machine() const { return *machine_; }

 private:
  Machine* machine_ = nullptr;
};

}  // namespace velmic
