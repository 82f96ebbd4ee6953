// A program in a real terminal: a pane of a tmux server of the test's own,
// of a fixed size, keys typed with send-keys and the cells read back with
// their colours by capture-pane.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "run_process.h"

namespace velmic::test {

// The tmux server, on a socket of its own; killed when the object goes.
class Tmux {
 public:
  Tmux();
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Starts the server with one pane of `cols` x `rows` running `command`.
  bool start(int cols, int rows, const std::string& command, std::string& why);
  ProcessResult run(std::vector<std::string> args);
  void keys(const std::vector<std::string>& names);  // send-keys by tmux's key names
  void literal(const std::string& bytes);            // send-keys -l
  std::string cells();  // the pane's cells with their colours (capture-pane -e -N)
  std::string text();   // the pane's text, history and all
  // "alternate-screen cursor keypad keypad-cursor autowrap", each 0 or 1.
  std::string modes();
  void resize(int cols, int rows);
  // Ends the server, and with it the pane's terminal: what is in it sees a hang-up.
  void kill_server();

 private:
  std::string path_, socket_;
  bool started_ = false;
};

// The program in a pane, in a shell that records the terminal's modes before
// and after it, its process id and its exit code, then keeps the pane open.
class PaneRun {
 public:
  PaneRun(int cols, int rows, const std::string& program, const std::vector<std::string>& args,
          const std::string& colorterm = "truecolor");

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  const std::string& modes_at_rest() const { return modes_at_rest_; }
  Tmux& tmux() { return tmux_; }

  pid_t pid();  // the program's, once it has started; -1 if it never does
  bool running();
  // The exit code once the program and the shell's checks are done, or none
  // after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  std::string stty_before();
  std::string stty_after();

 private:
  Tmux tmux_;
  std::string dir_, why_, modes_at_rest_;
  bool ok_ = false;
};

// What a pane's modes() are when nothing holds it: normal screen, cursor
// shown, cursor keys and keypad in normal mode, autowrap on.
inline constexpr const char* PANE_AT_REST = "0 1 0 0 1";
// And while the program draws in it: the alternate screen, no cursor,
// cursor keys and keypad in application mode, no autowrap.
inline constexpr const char* PANE_HELD = "1 0 1 1 0";

// Waits until the program has drawn in its pane: the alternate screen is on.
bool wait_until_drawing(PaneRun& run);

}  // namespace velmic::test
