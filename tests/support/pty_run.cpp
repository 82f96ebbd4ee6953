#include "pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <utility>

#include "child_process.h"
#include "run_process.h"

namespace velmic::test {

using Clock = std::chrono::steady_clock;

PtyRun::PtyRun(const std::string& program, const std::vector<std::string>& args, int cols, int rows,
               bool controlling) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  slave_ = ptsname(master_);
  const std::string& slave = slave_;
  modes_before_ = modes();
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int flags = O_RDWR | (controlling ? 0 : O_NOCTTY);
  posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), flags, 0);
  posix_spawn_file_actions_adddup2(&actions, 0, 1);
  posix_spawn_file_actions_adddup2(&actions, 0, 2);
  posix_spawnattr_t attr;
  init_unblocked_attributes(attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
  SpawnStrings argv(program, args);
  SpawnStrings envp(environment_with({}, {"COLORTERM=truecolor", "TERM=xterm-256color"}));
  if (posix_spawn(&pid_, program.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
}

PtyRun::~PtyRun() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  hang_up();
}

size_t PtyRun::read_some(size_t max, std::chrono::milliseconds wait) {
  pollfd p{master_, POLLIN, 0};
  if (master_ < 0 || poll(&p, 1, static_cast<int>(wait.count())) <= 0) return 0;
  std::string buffer(max, '\0');
  const ssize_t n = read(master_, buffer.data(), max);
  if (n <= 0) return 0;
  out_.append(buffer, 0, static_cast<size_t>(n));
  return static_cast<size_t>(n);
}

void PtyRun::read_for(std::chrono::milliseconds duration) {
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) read_some(1 << 16, std::chrono::milliseconds(10));
}

std::string PtyRun::take_out() { return std::exchange(out_, {}); }

std::optional<termios> PtyRun::modes() const {
  const int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  termios t{};
  const bool got = tcgetattr(fd, &t) == 0;
  close(fd);
  if (!got) return std::nullopt;
  return t;
}

void PtyRun::type(const std::string& bytes) { [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size()); }

void PtyRun::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

std::optional<int> PtyRun::wait(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      while (read_some(1 << 16) > 0) {
      }
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (read_some(1 << 16, std::chrono::milliseconds(5)) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

}  // namespace velmic::test
