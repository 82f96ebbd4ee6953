// The terminal backend's pace and cost: a slow terminal that cannot take
// every frame, and the CPU a tmux pane's program takes at 70 Hz.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "build_kind.h"
#include "process_stats.h"
#include "pty_run.h"
#include "report.h"
#include "tmux_pane.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::PaneRun;
using test::PtyRun;
using test::REPORT_LINE;
using test::TIMED;
using test::cpu_ns_of;
using test::rss_kb_of;

// Whether the colours are the terminal's own after `bytes`: every SGR
// sequence followed, a colour set (38, 48, 30..37, 40..47, 90..97,
// 100..107) undone by 0, 39 or 49.
bool default_colours_after(const std::string& bytes) {
  bool fg = true, bg = true;  // the terminal's own
  for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
    const size_t end = bytes.find_first_not_of("0123456789;:", at + 2);
    if (end == std::string::npos || bytes[end] != 'm') continue;
    std::vector<int> p{0};
    for (size_t k = at + 2; k < end; ++k) {
      if (bytes[k] == ';' || bytes[k] == ':') p.push_back(0);
      else p.back() = p.back() * 10 + (bytes[k] - '0');
    }
    for (size_t k = 0; k < p.size(); ++k) {
      const int v = p[k];
      if (v == 0) fg = bg = true;
      else if (v == 39) fg = true;
      else if (v == 49) bg = true;
      else if (v == 38 || v == 48) {
        (v == 38 ? fg : bg) = false;
        k += k + 1 < p.size() && p[k + 1] == 5 ? 2 : 4;  // 5;n or 2;r;g;b
      } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) fg = false;
      else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) bg = false;
    }
  }
  return fg && bg;
}

// A slow link: the terminal takes 32 kB a second, far less than full frames
// at 70 Hz. The program drops frames from the output and keeps its pace.
TEST(TerminalSlowOutput, TheRateStaysNear70AndMemoryFlat) {
  PtyRun run(VELMIC_A_PATH, {"--terminal"}, 120, 40, true);
  ASSERT_GT(run.pid(), 0);
  const auto start = Clock::now();
  long rss_early = -1, rss_late = -1;
  size_t bytes = 0;
  while (Clock::now() - start < 6s) {
    bytes += run.read_some(1024);
    std::this_thread::sleep_for(32ms);
    if (rss_early < 0 && Clock::now() - start > 1500ms) rss_early = rss_kb_of(run.pid());
  }
  rss_late = rss_kb_of(run.pid());
  run.type("q");
  const auto code = run.wait(60s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1);
  // In a terminal the report's line is ended (the tty makes CR LF of it).
  const std::string& out = run.out();
  ASSERT_TRUE(out.ends_with("\r\n"));
  const size_t report = out.rfind("\r\n", out.size() - 3);
  ASSERT_NE(report, std::string::npos);
  const std::string line = out.substr(report + 2, out.size() - 2 - (report + 2));
  ASSERT_TRUE(std::regex_match(line, REPORT_LINE)) << line;
  const double rate = std::stod(line);
  std::printf("read %zu bytes in 6 s; rate %.2f; resident %ld kB at 1.5 s, %ld kB at 6 s\n", bytes, rate, rss_early,
              rss_late);
  RecordProperty("rate", std::to_string(rate));
  if (TIMED) {
    EXPECT_GT(rate, 65.0);
  }
  EXPECT_LT(rate, 72.0);
  EXPECT_LT(rss_late - rss_early, 1024) << "memory grew";
  // The terminal was given back before the report, and the report comes
  // in its own colours: the program resets them itself, since a terminal
  // without the alternate screen (the Linux console) restores nothing.
  EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
  EXPECT_LT(out.rfind("\x1b[?1049l"), report);
  EXPECT_TRUE(default_colours_after(out.substr(0, report))) << "the picture's colours are left in force";
}

// ---- CPU ----

TEST(TerminalCpu, AtMostATenthOfACoreAt70Hz) {
  for (const auto& [cols, rows] : {std::pair{80, 25}, std::pair{200, 60}}) {
    SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
    PaneRun run(cols, rows, VELMIC_A_PATH, {"--terminal"});
    if (!run.ok()) GTEST_SKIP() << run.why();
    const pid_t pid = run.pid();
    ASSERT_TRUE(test::wait_until_drawing(run));
    std::this_thread::sleep_for(500ms);
    const int64_t cpu_start = cpu_ns_of(pid);
    const auto wall_start = Clock::now();
    std::this_thread::sleep_for(3s);
    const int64_t cpu = cpu_ns_of(pid) - cpu_start;
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count() * 1e9;
    const double share = 100.0 * static_cast<double>(cpu) / wall;
    run.tmux().keys({"q"});
    ASSERT_EQ(run.wait(20s), 1);
    const std::string text = run.tmux().text();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, REPORT_LINE)) << text;
    const double rate = std::stod(m.str());
    std::printf("%d x %d: %.1f%% of a core, %.2f frames a second\n", cols, rows, share, rate);
    RecordProperty("cpu_percent_" + std::to_string(cols) + "x" + std::to_string(rows), std::to_string(share));
    if (TIMED) {
      EXPECT_LE(share, 10.0);
      EXPECT_GT(rate, 65.0);
    }
    EXPECT_LT(rate, 72.5);  // a run of 3.5 s counts about 64 ticks: one more or less is 1.6%
  }
}

}  // namespace
}  // namespace velmic
