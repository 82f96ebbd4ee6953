#include "machine/terminal/terminal_modes.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace velmic {

namespace {

// Application cursor keys (DECCKM) and keypad (DECKPAM), also with Num Lock
// on (xterm's mode 1035 off: its keypad would send digits), the alternate
// screen, no cursor, no autowrap.
constexpr std::string_view ENTER = "\x1b[?1049h\x1b[?1h\x1b=\x1b[?1035l\x1b[?25l\x1b[?7l\x1b[H";
// CAN ends an escape sequence the picture left unfinished; then the colours,
// autowrap, the keys and the cursor as a shell expects them (xterm's
// defaults), and the normal screen back.
constexpr std::string_view LEAVE = "\x18\x1b[0m\x1b[?7h\x1b[?1l\x1b>\x1b[?1035h\x1b[?25h\x1b[?1049l";

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL,    SIGABRT, SIGTRAP, SIGSYS,
                                 SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr int FATAL_COUNT = sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0];

// The one static a signal handler can reach: what to give back, and the
// handlers that were in place before (the sanitizers' among them).
struct Saved {
  int in_fd = -1, out_fd = -1;
  termios modes{};
  struct sigaction previous[FATAL_COUNT]{};
  volatile sig_atomic_t active = 0;
};
Saved saved;

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing to give back to
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// Only async-signal-safe calls: write, tcsetattr.
void give_back() {
  if (!saved.active) return;
  saved.active = 0;
  write_all(saved.out_fd, LEAVE);
  tcsetattr(saved.in_fd, TCSANOW, &saved.modes);
}

void on_fatal_signal(int number) {
  give_back();
  for (int i = 0; i < FATAL_COUNT; ++i)
    if (FATAL_SIGNALS[i] == number) sigaction(number, &saved.previous[i], nullptr);
  // Delivered once this handler returns (a fault: when the instruction runs again).
  raise(number);
}

}  // namespace

bool TerminalModes::enter(int in_fd, int out_fd, std::string& error) {
  if (active_) return true;
  termios modes{};
  if (tcgetattr(in_fd, &modes) != 0) {
    error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  saved.in_fd = in_fd;
  saved.out_fd = out_fd;
  saved.modes = modes;
  termios raw = modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // The picture has no line ends to translate: its bytes go out as they are,
  // without the terminal driver looking at each one.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  struct sigaction fatal{};
  fatal.sa_handler = on_fatal_signal;
  sigemptyset(&fatal.sa_mask);
  for (int i = 0; i < FATAL_COUNT; ++i) sigaction(FATAL_SIGNALS[i], &fatal, &saved.previous[i]);
  saved.active = 1;
  active_ = true;
  // Keys typed ahead stay: the first key check sees them.
  tcsetattr(in_fd, TCSANOW, &raw);
  write_all(out_fd, ENTER);
  return true;
}

void TerminalModes::leave() {
  if (!active_) return;
  active_ = false;
  give_back();
  for (int i = 0; i < FATAL_COUNT; ++i) sigaction(FATAL_SIGNALS[i], &saved.previous[i], nullptr);
}

}  // namespace velmic
