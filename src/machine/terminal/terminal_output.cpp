#include "machine/terminal/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace velmic {

namespace {

// A frame's cells change together in terminals that know synchronised output.
constexpr std::string_view BEGIN_FRAME = "\x1b[?2026h";
constexpr std::string_view END_FRAME = "\x1b[?2026l";

// A descriptor of the terminal's own, non-blocking without changing the
// one the shell shares; a blocking copy where the terminal has no name.
int own_descriptor(int fd) {
  char name[PATH_MAX];
  if (ttyname_r(fd, name, sizeof name) == 0) {
    const int own = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) return own;
  }
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void close_if_open(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

TerminalSize terminal_size(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}

bool TerminalOutput::start(int fd, ColourDepth depth, std::string& error) {
  depth_ = depth;
  drawn_any_ = false;
  tty_fd_ = own_descriptor(fd);
  int wake[2] = {-1, -1};
  sigset_t resize;
  sigemptyset(&resize);
  sigaddset(&resize, SIGWINCH);
  resize_fd_ = signalfd(-1, &resize, SFD_NONBLOCK | SFD_CLOEXEC);
  if (tty_fd_ < 0 || pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0 || resize_fd_ < 0) {
    error = std::string("cannot draw in the terminal: ") + std::strerror(errno);
    close_if_open(tty_fd_);
    close_if_open(resize_fd_);
    return false;
  }
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  const TerminalSize size = terminal_size(fd);
  picture_.resize(size.cols, size.rows);
  thread_ = std::thread(&TerminalOutput::run, this);
  return true;
}

void TerminalOutput::show(const Picture& picture) {
  pictures_.publish(picture);
  wake();
}

void TerminalOutput::stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    wake();
    thread_.join();
  }
  stopping_ = false;
  close_if_open(tty_fd_);
  close_if_open(wake_read_);
  close_if_open(wake_write_);
  close_if_open(resize_fd_);
}

void TerminalOutput::wake() {
  const char byte = 0;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t n = write(wake_write_, &byte, 1);
}

// The newest frame, when there is one not drawn yet; a new palette goes to
// the picture with it.
bool TerminalOutput::take_frame() {
  if (!pictures_.take_newest()) return false;
  drawn_any_ = true;
  const Picture& newest = pictures_.front();
  if (!palette_set_ || newest.palette != dac_) {
    dac_ = newest.palette;
    picture_.set_palette(dac_, depth_);
    palette_set_ = true;
  }
  return true;
}

void TerminalOutput::run() {
  bool redraw = false;  // the size changed: draw the last frame again
  for (;;) {
    const bool writing = written_ < pending_.size();
    pollfd fds[3] = {{wake_read_, POLLIN, 0}, {resize_fd_, POLLIN, 0}, {tty_fd_, POLLOUT, 0}};
    if (poll(fds, writing ? 3 : 2, -1) < 0 && errno != EINTR) return;
    if ((fds[0].revents & POLLIN) && woken_to_stop()) return;
    if (fds[1].revents & POLLIN) redraw = resized() && drawn_any_;
    if (writing) {
      if (!(fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) continue;
      if (!write_some()) return;  // the terminal is gone
      if (written_ < pending_.size()) continue;
    }
    if (take_frame() || redraw) {
      draw();
      redraw = false;
    }
  }
}

bool TerminalOutput::woken_to_stop() {
  char drain[256];
  while (read(wake_read_, drain, sizeof drain) > 0) {
  }
  return stopping_;
}

bool TerminalOutput::resized() {
  signalfd_siginfo info;
  bool any = false;
  while (read(resize_fd_, &info, sizeof info) > 0) any = true;
  const TerminalSize size = terminal_size(tty_fd_);
  picture_.resize(size.cols, size.rows);
  return any;
}

bool TerminalOutput::write_some() {
  const ssize_t n = write(tty_fd_, pending_.data() + written_, pending_.size() - written_);
  if (n > 0) written_ += static_cast<size_t>(n);
  return n >= 0 || errno == EAGAIN || errno == EINTR;
}

void TerminalOutput::draw() {
  pending_.assign(BEGIN_FRAME);
  picture_.draw(pictures_.front().pixels, pending_);
  pending_ += END_FRAME;
  written_ = 0;
}

}  // namespace velmic
