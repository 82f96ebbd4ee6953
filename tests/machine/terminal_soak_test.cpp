// The terminal backend's long run: random keys under a slow reader, its
// frames against the headless replay of the keys it saved, its memory, and
// the terminal given back. soak.sh runs it for 100,000 frames.
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame_stream.h"
#include "process_stats.h"
#include "pty_run.h"
#include "run_process.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::FrameStream;
using test::PtyRun;
using test::fresh_path;
using test::read_file;
using test::rss_kb_of;

// Keys a terminal sends that steer the light or type nothing, in the forms
// terminals send them: none of them ends the run.
constexpr const char* HARMLESS_KEYS[] = {
    "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD", "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D",  // arrows
    "\x1bOx", "\x1bOr", "\x1bOt", "\x1bOv", "\x1bOk", "\x1bOm",                      // keypad 8 2 4 6 + -
    "\x1b[1;2D", "\x1b[1;2A",                                                          // Shift+arrows steer
    "\x1b[1;5A", "\x1b[1;3D", "\x1b[1;9C", "\x1b[23~", "\x1b[24~",                     // no keystroke
    "\x1b[57441u", "\x1b[57442;5u", "\x1b[57443;3:3u",                                 // modifiers alone
};

uint64_t soak_frames(const char* name, uint64_t quick) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoull(value, nullptr, 10) : quick;
}

// The terminal under a slow reader, random bursts of harmless keys typed
// into it, for VELMIC_SOAK_TERMINAL_FRAMES frames (soak.sh: 100,000): its
// frames are those of the headless program replaying the keys it saved,
// its memory stays flat, and it gives the terminal back as it found it.
TEST(TerminalSoak, RandomKeysUnderASlowReader) {
  const uint64_t frames = soak_frames("VELMIC_SOAK_TERMINAL_FRAMES", 350);
  const std::string saved = fresh_path("terminal-soak.keys");
  FrameStream shown("terminal-soak.fifo", false);
  PtyRun run(VELMIC_A_PATH,
             {"--terminal", "--frames", std::to_string(frames), "--dump", shown.path(), "--save-keys", saved}, 120, 40,
             true);
  ASSERT_GT(run.pid(), 0);
  ASSERT_TRUE(run.modes_before());
  std::mt19937_64 rng(24);
  long rss_early = -1, rss_late = -1;
  size_t read = 0, typed = 0;
  std::string tail;  // the last of what the program wrote
  const auto keep_tail = [&] {
    tail += run.take_out();
    if (tail.size() > 1 << 16) tail.erase(0, tail.size() - (1 << 16));
  };
  // Three times its time at 70 Hz: a run that ends early shows in its frames.
  const auto give_up = Clock::now() + std::chrono::seconds(60 + frames * 3 / 70);
  while (shown.count() < frames && Clock::now() < give_up) {
    read += run.read_some(1 + rng() % 4096);
    keep_tail();
    // None in its last half second: the terminal given back would echo them.
    if (rng() % 4 == 0 && shown.count() + 35 < frames) {
      std::string burst;
      for (uint64_t n = 1 + (rng() % 8 == 0 ? rng() % 200 : rng() % 3); n > 0; --n)
        burst += HARMLESS_KEYS[rng() % std::size(HARMLESS_KEYS)];
      run.type(burst);
      typed += burst.size();
    }
    const size_t count = shown.count();
    // Once it has settled (a second in), and as late as it still runs.
    if (rss_early < 0 && count >= std::max<uint64_t>(70, frames / 10)) rss_early = rss_kb_of(run.pid());
    if (rss_early > 0 && count + 14 < frames) rss_late = rss_kb_of(run.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 25));
  }
  const auto code = run.wait(60s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1);
  keep_tail();
  ASSERT_TRUE(shown.wait_for(frames, 20s));
  std::printf("%zu frames; %zu bytes of keys typed, %zu bytes read back; resident %ld kB after a second "
              "(or a tenth), %ld kB at the end\n",
              shown.count(), typed, read, rss_early, rss_late);
  RecordProperty("rss_kb_early", std::to_string(rss_early));
  RecordProperty("rss_kb_late", std::to_string(rss_late));
  ASSERT_GT(rss_early, 0);
  ASSERT_GT(rss_late, 0);
  EXPECT_LT(rss_late - rss_early, 1024) << "memory grew";
  // Given back: colours, autowrap, the keys, the cursor and the normal
  // screen, then the report and nothing else; and the modes it found.
  const std::string leave = "\x18\x1b[0m\x1b[?7h\x1b[?1l\x1b>\x1b[?1035h\x1b[?25h\x1b[?1049l";
  const size_t given_back = tail.rfind(leave);
  ASSERT_NE(given_back, std::string::npos);
  // (The terminal's own output processing is back: its line feeds come as
  // CR LF; the report's line is ended in a terminal.)
  const std::string report = tail.substr(given_back + leave.size());
  EXPECT_TRUE(std::regex_match(report, std::regex("\r\r?\n[0-9]{3}\\.[0-9]{2} klatek/sek(\r?\r\n)?"))) << report;
  const auto after = run.modes();
  ASSERT_TRUE(after);
  const termios& before = *run.modes_before();
  EXPECT_EQ(after->c_iflag, before.c_iflag);
  EXPECT_EQ(after->c_oflag, before.c_oflag);
  EXPECT_EQ(after->c_cflag, before.c_cflag);
  EXPECT_EQ(after->c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after->c_cc, before.c_cc, sizeof before.c_cc), 0);

  FrameStream replayed("terminal-soak-replay.fifo", false);
  const auto replay = test::run_process(VELMIC_A_PATH, {"--headless", "--frames", std::to_string(frames), "--keys",
                                                        "@" + saved, "--dump", replayed.path()},
                                        600000);
  ASSERT_EQ(replay.exit_code, 1) << replay.err;
  ASSERT_TRUE(replayed.wait_for(frames, 20s));
  const std::vector<uint64_t> a = shown.hashes(), b = replayed.hashes();
  ASSERT_EQ(a.size(), frames);
  ASSERT_EQ(b.size(), frames);
  const auto first = std::mismatch(a.begin(), a.end(), b.begin());
  EXPECT_EQ(first.first, a.end()) << "frame " << first.first - a.begin() + 1 << " differs from the replay";
  std::istringstream lines(read_file(saved));
  size_t keys = 0;
  for (std::string line; std::getline(lines, line);) keys += !line.empty() && line[0] != '#';
  std::printf("%zu keys saved, replayed to the same frames\n", keys);
}

}  // namespace
}  // namespace velmic
