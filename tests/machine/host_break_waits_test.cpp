// The break signals as the frame loop sees them: without a system call a
// frame, and, before the run, ending a wait even when the break came just
// before the wait began. Each case runs in a child process of its own, as
// the signals' handling is the whole process's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "machine/common/machine.h"
#include "machine/headless/headless.h"
#include "machine/host/break_signals.h"
#include "machine/host/ticker.h"
#include "written_files.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;

// Runs `body` in a child process (made by fork, so it must not use the
// test's framework) and gives its exit code, 128 + the signal that killed
// it, or nothing when it still ran after `timeout` (then it is killed).
std::optional<int> in_child(const std::function<int()>& body, std::chrono::milliseconds timeout = 10s) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  if (pid < 0) return -1;
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(5ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// From here on any system call but exit_group ends the process with SIGSYS.
// False where the system cannot filter them (an emulator, no seccomp).
bool only_exit_allowed() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

constexpr int NO_FILTER = 77;  // the child's exit code when it could not filter system calls

// A headless frame's way through the machine (the copy to the screen and the
// key check after it) makes no system call: a break is seen by a load of a
// flag, not by asking the system each frame. The break signals' semantics
// are the exit paths' tests' (headless_exit_test.cpp).
TEST(BreakSignalWaits, TheKeyCheckMakesNoSystemCall) {
  const auto code = in_child([] {
    BreakSignals breaks;
    breaks.run_starts();
    Ticker ticker;
    Headless display;
    Machine machine(Options{}, display, breaks, ticker);
    std::array<uint8_t, SCREEN_BYTES> frame{};
    int keys = 0;
    const auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        frame[static_cast<size_t>(i) % frame.size()] ^= 1;
        machine.copy_frame(frame);
        keys += machine.peek_key() != -1;
      }
    };
    frames(10);  // the first calls bind what they use
    if (!only_exit_allowed()) return NO_FILTER;
    frames(1000);
    syscall(SYS_exit_group, keys == 0 ? 0 : 3);
    return 4;
  });
  ASSERT_TRUE(code);
  if (*code == NO_FILTER) GTEST_SKIP() << "system calls cannot be filtered here";
  EXPECT_EQ(*code, 0) << (*code == 128 + SIGSYS ? "a frame made a system call" : "keys were seen");
}

// After the frame loop's start a break is seen by the key check alone.
TEST(BreakSignalWaits, ABreakIsSeenByTheKeyCheck) {
  const auto code = in_child([] {
    BreakSignals breaks;
    breaks.run_starts();
    if (breaks.requested()) return 1;
    raise(SIGTERM);
    if (!breaks.requested()) return 2;
    raise(SIGINT);  // a second one changes nothing
    return breaks.requested() ? 0 : 3;
  });
  EXPECT_EQ(code, 0);
}

// A break that comes just before the program begins to wait (here: long
// before) still ends the wait, within about a second.
TEST(BreakSignalWaits, ABreakJustBeforeAWaitStillEndsIt) {
  const std::string fifo = test::own_fifo("nobody-reads.fifo");
  const auto code = in_child([&] {
    BreakSignals breaks;
    raise(SIGHUP);
    if (!breaks.requested()) return 1;
    const int fd = open(fifo.c_str(), O_WRONLY);  // a reader never comes
    return fd < 0 && errno == EINTR ? 0 : 2;
  });
  EXPECT_EQ(code, 0) << "the wait went on after the break";
}

}  // namespace
}  // namespace velmic
