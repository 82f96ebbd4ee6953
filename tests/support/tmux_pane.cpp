#include "tmux_pane.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "virtual_display.h"

namespace velmic::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

Tmux::Tmux() {
  static int serial = 0;
  // In the test folder, not tmux's own (/tmp/tmux-UID): a server that leaves
  // its socket behind leaves it where the folder's removal takes it.
  socket_ = temp_path("tmux-" + std::to_string(++serial));
}

Tmux::~Tmux() { kill_server(); }

bool Tmux::start(int cols, int rows, const std::string& command, std::string& why) {
  path_ = find_in_path("tmux");
  if (path_.empty()) {
    why = "tmux is not installed";
    return false;
  }
  unsetenv("TMUX");  // the test may itself run inside tmux
  const auto r = run({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(cols), "-y",
                      std::to_string(rows), command});
  started_ = r.exit_code == 0;
  if (!started_) why = "tmux new-session failed: " + r.err;
  return started_;
}

ProcessResult Tmux::run(std::vector<std::string> args) {
  args.insert(args.begin(), {"-S", socket_});
  return run_process(path_, args, 20000);
}

void Tmux::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args{"send-keys"};
  args.insert(args.end(), names.begin(), names.end());
  run(args);
}

void Tmux::literal(const std::string& bytes) { run({"send-keys", "-l", bytes}); }

std::string Tmux::cells() { return run({"capture-pane", "-p", "-e", "-N"}).out; }

std::string Tmux::text() { return run({"capture-pane", "-p", "-S", "-", "-E", "-"}).out; }

std::string Tmux::modes() {
  std::string s =
      run({"display-message", "-p", "#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag} #{wrap_flag}"})
          .out;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void Tmux::resize(int cols, int rows) { run({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)}); }

void Tmux::kill_server() {
  if (started_) run({"kill-server"});
  started_ = false;
}

PaneRun::PaneRun(int cols, int rows, const std::string& program, const std::vector<std::string>& args,
                 const std::string& colorterm) {
  static int serial = 0;
  dir_ = fresh_path("pane-" + std::to_string(++serial));
  std::filesystem::create_directories(dir_);
  // No display, so that the terminal is the choice without --terminal too;
  // no core files from the crashes the tests cause.
  std::string command = "unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; ulimit -c 0; ";
  // The program starts once the pane's modes at rest have been read.
  command += "while [ ! -e " + quoted(dir_ + "/go") + " ]; do sleep 0.01; done; ";
  command += "stty -a > " + quoted(dir_ + "/before") + "; ";
  command += colorterm.empty() ? "unset COLORTERM; " : "export COLORTERM=" + quoted(colorterm) + "; ";
  command += "sh -c 'echo $$ > \"$0\"; exec \"$@\"' " + quoted(dir_ + "/pid") + " " + quoted(program);
  for (const auto& a : args) command += " " + quoted(a);
  command += "; echo $? > " + quoted(dir_ + "/code.part") + "; mv " + quoted(dir_ + "/code.part") + " " +
             quoted(dir_ + "/code") + "; stty -a > " + quoted(dir_ + "/after") + "; touch " +
             quoted(dir_ + "/done") + "; exec sleep 600";
  ok_ = tmux_.start(cols, rows, command, why_);
  if (!ok_) return;
  modes_at_rest_ = tmux_.modes();
  std::ofstream(dir_ + "/go").put('\n');
}

pid_t PaneRun::pid() {
  const auto end = Clock::now() + 20s;
  while (Clock::now() < end) {
    const std::string text = read_file(dir_ + "/pid");
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(5ms);
  }
  return -1;
}

bool PaneRun::running() { return !std::filesystem::exists(dir_ + "/done"); }

std::optional<int> PaneRun::wait(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (running() && Clock::now() < end) std::this_thread::sleep_for(5ms);
  if (running()) return std::nullopt;
  return std::stoi(read_file(dir_ + "/code"));
}

std::string PaneRun::stty_before() { return read_file(dir_ + "/before"); }
std::string PaneRun::stty_after() { return read_file(dir_ + "/after"); }

bool wait_until_drawing(PaneRun& run) {
  const auto end = Clock::now() + 20s;
  while (Clock::now() < end) {
    if (run.tmux().modes().rfind("1 ", 0) == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace velmic::test
