#include "machine/terminal/terminal.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "machine/common/backend.h"
#include "machine/common/machine.h"

namespace velmic {

namespace {

constexpr int IN = STDIN_FILENO, OUT = STDOUT_FILENO;

std::string why_no_terminal() {
  if (!isatty(OUT)) return "standard output is not a terminal";
  if (!isatty(IN)) return "standard input is not a terminal";
  return "";
}

std::unique_ptr<Display> open_terminal(const Options&, std::string& error) { return Terminal::open(error); }

}  // namespace

const Backend& terminal_backend() {
  static const Backend backend{
      .name = "terminal",
      .flag = "--terminal",
      .help = "in this terminal (the choice without a display)",
      .options = {},
      .why_not_here = why_no_terminal,
      .open = open_terminal,
  };
  return backend;
}

std::unique_ptr<Terminal> Terminal::open(std::string& error) {
  if (const std::string why = why_no_terminal(); !why.empty()) {
    error = "--terminal: " + why;
    return nullptr;
  }
  // Size changes are collected by the output thread; blocked here, before
  // any thread starts, so that no thread takes them instead.
  sigset_t resize;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  pthread_sigmask(SIG_BLOCK, &resize, nullptr);
  return std::unique_ptr<Terminal>(new Terminal(colour_depth_for(std::getenv("COLORTERM"))));
}

Terminal::~Terminal() { give_back(); }

void Terminal::mode_set(VideoMode mode, const Picture& cleared) {
  if (mode == VideoMode::Graphics) take_over(cleared);
  else give_back();
}

void Terminal::take_over(const Picture& cleared) {
  if (graphics_) {
    output_.show(cleared);
    return;
  }
  std::string error;
  // Nothing to draw in: the key check ends the run.
  if (!modes_.enter(IN, OUT, error)) {
    input_closed_ = true;
    machine().request_end();
    return;
  }
  if (!output_.start(OUT, depth_, error)) {
    modes_.leave();
    input_closed_ = true;
    machine().request_end();
    return;
  }
  graphics_ = true;
  output_.show(cleared);  // the cleared screen, until the first frame
}

void Terminal::give_back() {
  output_.stop();
  modes_.leave();
  graphics_ = false;
}


void Terminal::wait_retrace() {
  if (graphics_) timer_.wait();
}

void Terminal::show(const Picture& picture) {
  if (graphics_) output_.show(picture);
}

void Terminal::take_events() { read_keys(); }

// Whatever the terminal has sent, without waiting for more.
void Terminal::read_keys() {
  if (!graphics_ || input_closed_) return;
  presses_.clear();
  for (;;) {
    pollfd in{IN, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) break;
    char bytes[512];
    const ssize_t n = read(IN, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) {  // hung up
      input_closed_ = true;
      machine().request_end();
      break;
    }
    keys_.feed(std::string_view(bytes, static_cast<size_t>(n)), monotonic_ns(), presses_);
  }
  keys_.expire(monotonic_ns(), presses_);
  for (const KeyPress& p : presses_) machine().press(p);
}

}  // namespace velmic
