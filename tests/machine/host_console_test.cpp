// The report and the messages after it, where standard output and standard
// error go: pipes keep the report's bytes exactly; a terminal gets its line
// ended, so that the shell's prompt (or a message) starts a line of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "run_process.h"

extern char** environ;

namespace velmic {
namespace {

enum class Into {
  Pipe,      // a pipe of its own
  Output,    // where standard output goes (2>&1)
  Terminal,  // a terminal (for standard output)
};

struct Streams {
  std::string out, err;  // what the pipes got; the terminal's bytes are in `out` when stdout is one
};

// An fd the test reads, and the one the child gets.
struct Channel {
  int read = -1, child = -1;
};

Channel pipe_channel() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  return {fds[0], fds[1]};
}

Channel terminal_channel() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  return {master, open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC)};
}

// Runs velmic-a with `args`, its streams as asked; stdin is /dev/null.
Streams run(Into out, Into err, const std::vector<std::string>& args) {
  Channel out_channel = out == Into::Terminal ? terminal_channel() : pipe_channel();
  Channel err_channel = err == Into::Pipe ? pipe_channel() : Channel{};
  const int err_fd = err == Into::Pipe ? err_channel.child : out_channel.child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_channel.child, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  posix_spawnattr_t attr;
  test::init_unblocked_attributes(attr);
  std::vector<char*> argv{const_cast<char*>(VELMIC_A_PATH)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, VELMIC_A_PATH, &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(out_channel.child);
  if (err_channel.child >= 0) close(err_channel.child);
  Streams got;
  // A terminal's reader sees EIO, not an end, once the child has gone.
  pollfd fds[2] = {{out_channel.read, POLLIN, 0}, {err_channel.read, POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (spawned == 0 && (fds[0].fd >= 0 || fds[1].fd >= 0) && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? got.out : got.err).append(buf, static_cast<size_t>(n));
        continue;
      }
      close(fds[i].fd);
      fds[i].fd = -1;
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  if (spawned == 0) waitpid(pid, nullptr, 0);
  return got;
}

struct ConsoleCase {
  const char* name;
  Into out, err;
  std::vector<std::string> args;
  const char* out_pattern;  // what each stream must hold, as a whole
  const char* err_pattern;
};

void PrintTo(const ConsoleCase& c, std::ostream* o) { *o << c.name; }

// A terminal turns each line feed into CR LF; the report starts with CR LF.
const ConsoleCase CONSOLE_CASES[] = {
    {"PipesGetTheReportsBytesExactly",
     Into::Pipe,
     Into::Pipe,
     {"--headless", "--frames", "3", "--dump", "/dev/full"},
     "\r\n[0-9]{3}\\.[0-9]{2} klatek/sek",
     "velmic-a: /dev/full: write failed: [^\n]*\n"},
    {"OnePipeGetsTheMessageOnALineOfItsOwn",
     Into::Pipe,
     Into::Output,
     {"--headless", "--frames", "3", "--dump", "/dev/full"},
     "\r\n[0-9]{3}\\.[0-9]{2} klatek/sek\nvelmic-a: /dev/full: write failed: [^\n]*\n",
     ""},
    {"TerminalGetsTheLineEnded",
     Into::Terminal,
     Into::Output,
     {"--headless", "--frames", "3"},
     "\r\r\n[0-9]{3}\\.[0-9]{2} klatek/sek\r\n",
     ""},
    {"TerminalGetsTheMessageOnALineOfItsOwn",
     Into::Terminal,
     Into::Output,
     {"--headless", "--frames", "3", "--dump", "/dev/full"},
     "\r\r\n[0-9]{3}\\.[0-9]{2} klatek/sek\r\nvelmic-a: /dev/full: write failed: [^\r\n]*\r\n",
     ""},
    {"ReportInATerminalMessageInAPipe",
     Into::Terminal,
     Into::Pipe,
     {"--headless", "--frames", "3", "--dump", "/dev/full"},
     "\r\r\n[0-9]{3}\\.[0-9]{2} klatek/sek\r\n",
     "velmic-a: /dev/full: write failed: [^\n]*\n"},
    // Before anything runs, under the same name.
    {"RefusalUnderTheSameName",
     Into::Pipe,
     Into::Pipe,
     {"--headless", "--frames", "x"},
     "",
     "velmic-a: --frames: 'x' is not a positive whole number \\(see --help\\)\n"},
};

class Console : public testing::TestWithParam<ConsoleCase> {};

TEST_P(Console, ReportAndMessagesWhereverTheyGo) {
  const ConsoleCase& c = GetParam();
  const Streams got = run(c.out, c.err, c.args);
  EXPECT_TRUE(std::regex_match(got.out, std::regex(c.out_pattern))) << testing::PrintToString(got.out);
  EXPECT_TRUE(std::regex_match(got.err, std::regex(c.err_pattern))) << testing::PrintToString(got.err);
}

INSTANTIATE_TEST_SUITE_P(Streams, Console, testing::ValuesIn(CONSOLE_CASES),
                         [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmic
