// The report and the messages after it, where standard output and standard
// error go: pipes keep the report's bytes exactly; a terminal gets its line
// ended, so that the shell's prompt (or a message) starts a line of its own.
// Standard streams that are closed, or a reader that has gone: the files are
// written whole all the same, and none of them gets the report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "image_files.h"
#include "report.h"
#include "run_process.h"
#include "types.h"
#include "written_files.h"

extern char** environ;

namespace velmic {
namespace {

enum class Into {
  Pipe,      // a pipe of its own
  Output,    // where standard output goes (2>&1)
  Terminal,  // a terminal (for standard output)
  Closed,    // nothing: the descriptor is closed (>&-)
  Gone,      // a pipe whose reader has gone (| true)
};

struct Streams {
  std::string out, err;  // what the pipes got; the terminal's bytes are in `out` when stdout is one
  int exit_code = -1;    // 128 + signal when killed by one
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
Streams run(Into out, Into err, const std::vector<std::string>& args, Into in = Into::Pipe) {
  Channel out_channel = out == Into::Terminal ? terminal_channel() : pipe_channel();
  Channel err_channel = err == Into::Pipe || err == Into::Gone ? pipe_channel() : Channel{};
  const int err_fd = err == Into::Output ? out_channel.child : err_channel.child;
  // The reader gone before the program writes anything.
  for (auto [into, channel] : {std::pair{out, &out_channel}, std::pair{err, &err_channel}}) {
    if (into != Into::Gone) continue;
    close(channel->read);
    channel->read = -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in == Into::Closed) posix_spawn_file_actions_addclose(&actions, 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out == Into::Closed) posix_spawn_file_actions_addclose(&actions, 1);
  else posix_spawn_file_actions_adddup2(&actions, out_channel.child, 1);
  if (err == Into::Closed) posix_spawn_file_actions_addclose(&actions, 2);
  else posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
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
  int status = 0;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid)
    got.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return got;
}

// `text` with each "@FULL" replaced by `with`.
std::string with_full(std::string text, const std::string& with) {
  for (size_t at; (at = text.find("@FULL")) != std::string::npos;) text.replace(at, 5, with);
  return text;
}

// `text` as a regular expression that matches it alone.
std::string as_regex(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

struct ConsoleCase {
  const char* name;
  Into out, err;
  std::vector<std::string> args;
  const char* out_pattern;  // what each stream must hold, as a whole
  const char* err_pattern;  // (@FULL: a full device of the test's own)
};

void PrintTo(const ConsoleCase& c, std::ostream* o) { *o << c.name; }

// A terminal turns each line feed into CR LF; the report starts with CR LF.
const ConsoleCase CONSOLE_CASES[] = {
    {"PipesGetTheReportsBytesExactly",
     Into::Pipe,
     Into::Pipe,
     {"--headless", "--frames", "3", "--dump", "@FULL"},
     "\r\n[0-9]{3}\\.[0-9]{2} klatek/sek",
     "velmic-a: @FULL: write failed: [^\n]*\n"},
    {"OnePipeGetsTheMessageOnALineOfItsOwn",
     Into::Pipe,
     Into::Output,
     {"--headless", "--frames", "3", "--dump", "@FULL"},
     "\r\n[0-9]{3}\\.[0-9]{2} klatek/sek\nvelmic-a: @FULL: write failed: [^\n]*\n",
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
     {"--headless", "--frames", "3", "--dump", "@FULL"},
     "\r\r\n[0-9]{3}\\.[0-9]{2} klatek/sek\r\nvelmic-a: @FULL: write failed: [^\r\n]*\r\n",
     ""},
    {"ReportInATerminalMessageInAPipe",
     Into::Terminal,
     Into::Pipe,
     {"--headless", "--frames", "3", "--dump", "@FULL"},
     "\r\r\n[0-9]{3}\\.[0-9]{2} klatek/sek\r\n",
     "velmic-a: @FULL: write failed: [^\n]*\n"},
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
  const std::string full = test::full_device("full");  // never the system's /dev/full
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(with_full(a, full));
  const Streams got = run(c.out, c.err, args);
  EXPECT_TRUE(std::regex_match(got.out, std::regex(with_full(c.out_pattern, as_regex(full)))))
      << testing::PrintToString(got.out);
  EXPECT_TRUE(std::regex_match(got.err, std::regex(with_full(c.err_pattern, as_regex(full)))))
      << testing::PrintToString(got.err);
}

INSTANTIATE_TEST_SUITE_P(Streams, Console, testing::ValuesIn(CONSOLE_CASES),
                         [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

// The four files of a run of 3 frames, each as it must be whole, none of
// them holding the report.
struct RunFiles {
  std::string dump, screenshot, recording, keys;

  explicit RunFiles(const std::string& name)
      : dump(test::fresh_path(name + ".raw")),
        screenshot(test::fresh_path(name + ".png")),
        recording(test::fresh_path(name + ".gif")),
        keys(test::fresh_path(name + ".keys")) {}

  std::vector<std::string> args() const {
    return {"--headless", "--frames", "3", "--keys", "2:4B", "--dump",      dump,
            "--screenshot", screenshot, "--record", recording, "--save-keys", keys};
  }

  void expect_whole() const {
    for (const std::string& file : {dump, screenshot, recording, keys})
      EXPECT_EQ(test::read_file(file).find("klatek"), std::string::npos) << file << " holds the report";
    EXPECT_EQ(test::read_file(dump).size(), 3u * SCREEN_BYTES);
    EXPECT_TRUE(test::whole_png(test::read_file(screenshot)));
    const auto gif = test::read_gif(recording);
    ASSERT_TRUE(gif) << "the recording does not decode";
    EXPECT_EQ(gif->images.size(), 3u);
    const std::string keys_saved = test::read_file(keys);
    EXPECT_EQ(keys_saved.rfind("# velmic-a: ", 0), 0u) << keys_saved;
    EXPECT_NE(keys_saved.find("\n2:4B\n"), std::string::npos) << keys_saved;
    EXPECT_FALSE(test::leftover_temporaries(dump));
  }
};

// A standard stream the caller closed (>&-) is no descriptor for a file of
// the run to take: the report goes nowhere, as to /dev/null, and the run is
// as any other.
TEST(ClosedStreams, NoFileGetsTheReport) {
  struct Case {
    const char* what;
    Into in, out, err;
  };
  const Case cases[] = {
      {"standard output closed", Into::Pipe, Into::Closed, Into::Pipe},
      {"all three closed", Into::Closed, Into::Closed, Into::Closed},
      {"standard input closed", Into::Closed, Into::Pipe, Into::Pipe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunFiles files("closed");
    const Streams got = run(c.out, c.err, files.args(), c.in);
    EXPECT_EQ(got.exit_code, 1) << got.err;
    EXPECT_EQ(got.err, "");
    if (c.out == Into::Pipe) {
      EXPECT_TRUE(std::regex_match(got.out, test::REPORT)) << got.out;
    }
    files.expect_whole();
  }
}

// Standard output's reader has gone (| true, a closed socket): every file is
// finished all the same, the lost report is one line on standard error, and
// the exit code is the files' (1: all of them whole).
TEST(ReaderGone, EveryFileIsFinishedTheReportLostInOneLine) {
  const RunFiles files("gone");
  const Streams got = run(Into::Gone, Into::Pipe, files.args());
  EXPECT_EQ(got.exit_code, 1) << got.err;
  EXPECT_EQ(got.err, "velmic-a: the report could not be written to standard output\n");
  files.expect_whole();
  // Standard error's reader gone too: nothing to say it on, the same files.
  const RunFiles again("gone-both");
  const Streams both = run(Into::Gone, Into::Gone, again.args());
  EXPECT_EQ(both.exit_code, 1);
  again.expect_whole();
}

// A file that is a pipe whose reader goes away mid-run is refused with its
// line (exit code 2); the others are finished.
TEST(ReaderGone, APipeOfTheRunWhoseReaderGoesIsRefusedWithItsLine) {
  const std::string fifo = test::own_fifo("frames.fifo");
  const RunFiles files("pipe");
  std::vector<std::string> args = {"--headless", "--frames", "200", "--dump", fifo, "--save-keys", files.keys};
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY);  // until the program opens it
    std::vector<char> frame(SCREEN_BYTES);
    for (size_t got = 0; fd >= 0 && got < 2 * frame.size();) {
      const ssize_t n = read(fd, frame.data(), frame.size());
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (fd >= 0) close(fd);
  });
  const Streams got = run(Into::Pipe, Into::Pipe, args);
  reader.join();
  EXPECT_EQ(got.exit_code, 2) << got.err;
  EXPECT_TRUE(std::regex_match(got.out, test::REPORT)) << got.out;
  EXPECT_EQ(got.err, "velmic-a: " + fifo + ": write failed: Broken pipe\n");
  EXPECT_EQ(test::read_file(files.keys).rfind("# velmic-a: ", 0), 0u);
}

}  // namespace
}  // namespace velmic
