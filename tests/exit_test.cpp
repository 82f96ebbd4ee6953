// Every way out of the program, with real processes and real signals (the
// window's on a virtual display); files whose writing fails; hostile
// command lines.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "machine/headless/headless.h"
#include "machine/host/break_signals.h"
#include "machine/host/ticker.h"
#include "run_process.h"
#include "virtual_display.h"

namespace velmic {
namespace {

using test::run_process;
using test::SignalAt;

const std::regex REPORT("\r\n[0-9]{3}\\.[0-9]{2} klatek/sek");
constexpr int FRAME_BYTES = 64000;

using test::fresh_path;
using test::read_file;

// Temporaries of unfinished files beside `path`.
int leftover_temporaries(const std::string& path) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
    n += e.path().filename().string().rfind(std::filesystem::path(path).filename().string() + ".tmp-", 0) == 0;
  return n;
}

// A PNG written to its end: the signature first, the IEND chunk last.
bool whole_png(const std::string& data) {
  static const std::string signature("\x89PNG\r\n\x1a\n", 8);
  static const std::string iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return data.size() > 20 && data.compare(0, 8, signature) == 0 && data.compare(data.size() - 12, 12, iend) == 0;
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "'" + a + "' ";
  return s;
}

// ---- Exit paths ----

constexpr int INTO_THE_RUN_MS = 500;  // well past start-up, even under the sanitizers

struct ExitPath {
  const char* name;
  std::vector<std::string> args;  // besides --headless and the files
  std::vector<SignalAt> signals;
  int frames;                     // frames the run must have shown, 0 when it depends on time
};

void PrintTo(const ExitPath& path, std::ostream* out) { *out << path.name; }

const ExitPath EXIT_PATHS[] = {
    {"Sigint", {}, {{SIGINT, INTO_THE_RUN_MS}}, 0},
    {"Sigterm", {}, {{SIGTERM, INTO_THE_RUN_MS}}, 0},
    {"Sighup", {}, {{SIGHUP, INTO_THE_RUN_MS}}, 0},
    // A second signal while the first is being handled changes nothing.
    {"SigintThenSigtermAtOnce", {}, {{SIGINT, INTO_THE_RUN_MS}, {SIGTERM, INTO_THE_RUN_MS}}, 0},
    {"SigtermTwiceAtOnce", {}, {{SIGTERM, INTO_THE_RUN_MS}, {SIGTERM, INTO_THE_RUN_MS}}, 0},
    {"ThreeSignalsAMillisecondApart",
     {},
     {{SIGHUP, INTO_THE_RUN_MS}, {SIGINT, INTO_THE_RUN_MS + 1}, {SIGTERM, INTO_THE_RUN_MS + 2}},
     0},
    {"SignalsWhileStillSteering", {"--keys", "1:4B,2:4E,3:48,4:4A"}, {{SIGINT, INTO_THE_RUN_MS}, {SIGHUP, INTO_THE_RUN_MS}}, 0},
    {"EnterKey", {"--keys", "2:4B,120:1C"}, {}, 120},
    {"EscAfterControlKeys", {"--keys", "1:4B,2:4E,3:48,3:01,40:01"}, {}, 40},
    {"FrameLimit", {"--frames", "90"}, {}, 90},
};

class ExitPaths : public testing::TestWithParam<ExitPath> {};

TEST_P(ExitPaths, ReportOnceExitCodeOneAndEveryFileWhole) {
  const ExitPath& path = GetParam();
  for (const char* program : {VELMIC_A_PATH, VELMIC_B_PATH}) {
    const std::string screenshot = fresh_path(std::string(path.name) + ".png");
    const std::string dump = fresh_path(std::string(path.name) + ".raw");
    std::vector<std::string> args{"--headless", "--screenshot", screenshot};
    // A dump of a run ended by time would grow by gigabytes a minute.
    if (path.frames > 0) args.insert(args.end(), {"--dump", dump});
    args.insert(args.end(), path.args.begin(), path.args.end());
    const auto r = run_process(program, args, 30000, path.signals);
    const std::string what = std::string(program) + " " + joined(args);
    EXPECT_EQ(r.exit_code, 1) << what << r.err;
    EXPECT_TRUE(std::regex_match(r.out, REPORT)) << what << ": " << r.out;
    EXPECT_EQ(r.err, "") << what;
    if (!path.signals.empty()) {
      // Ended at the next frame's key check, the tick thread joined.
      EXPECT_LT(r.elapsed_ms - path.signals.front().after_ms, 2000) << what;
    }
    EXPECT_TRUE(whole_png(read_file(screenshot))) << what;
    if (path.frames > 0) {
      EXPECT_EQ(read_file(dump).size(), size_t{FRAME_BYTES} * path.frames) << what;
    }
    EXPECT_EQ(leftover_temporaries(screenshot), 0) << what;
    EXPECT_EQ(leftover_temporaries(dump), 0) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Headless, ExitPaths, testing::ValuesIn(EXIT_PATHS),
                         [](const testing::TestParamInfo<ExitPath>& info) { return std::string(info.param.name); });

// ---- The window backend's break signals, on a virtual X display ----

// Environment variables set for one scope, then put back.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(WindowExitPaths, EveryBreakSignalAndTwoAtOnceEndTheRunOnce) {
  // The window's own tests cover the keys, the close button, SIGINT and
  // SIGTERM alone; these are the rest.
#if !defined(VELMIC_HAS_WINDOW)
  GTEST_SKIP() << "built without the window backend";
#endif
  test::VirtualDisplay display;
  std::string why;
  if (!display.start(why)) GTEST_SKIP() << why;
  ScopedEnv env;
  env.set("DISPLAY", display.name().c_str());
  env.set("WAYLAND_DISPLAY", nullptr);
  env.set("SDL_VIDEODRIVER", "x11");
  constexpr int WINDOW_UP_MS = 1500;  // the window open and frames running
  struct Case {
    const char* what;
    std::vector<SignalAt> signals;
  };
  const Case cases[] = {
      {"SIGHUP", {{SIGHUP, WINDOW_UP_MS}}},
      {"SIGINT and SIGTERM at once", {{SIGINT, WINDOW_UP_MS}, {SIGTERM, WINDOW_UP_MS}}},
      {"SIGHUP, SIGINT, SIGTERM a millisecond apart",
       {{SIGHUP, WINDOW_UP_MS}, {SIGINT, WINDOW_UP_MS + 1}, {SIGTERM, WINDOW_UP_MS + 2}}},
  };
  for (const Case& c : cases) {
    const std::string screenshot = fresh_path("window.png");
    const auto r = run_process(VELMIC_A_PATH, {"--screenshot", screenshot}, 30000, c.signals);
    EXPECT_EQ(r.exit_code, 1) << c.what << ": " << r.err;
    EXPECT_TRUE(std::regex_match(r.out, REPORT)) << c.what << ": " << r.out;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_LT(r.elapsed_ms - WINDOW_UP_MS, 3000) << c.what;
    EXPECT_TRUE(whole_png(read_file(screenshot))) << c.what;
    EXPECT_EQ(leftover_temporaries(screenshot), 0) << c.what;
  }
}

int threads_of_this_process() {
  int n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(TickThread, GoneOnceTheProgramHasEnded) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  {
    BreakSignals breaks;  // blocks the break signals in this thread, as in the program
    Ticker ticker;
    Headless machine(Options{}, breaks, ticker);
    std::atomic<int> ticks{0};
    const int threads = threads_of_this_process();
    machine.set_tick_vector({[](void* n) { static_cast<std::atomic<int>*>(n)->fetch_add(1); }, &ticks});
    EXPECT_EQ(threads_of_this_process(), threads + 1);
    for (int i = 0; i < 200 && ticks < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(ticks, 2);
    machine.terminate(1);
    EXPECT_EQ(threads_of_this_process(), threads);
    const int at_the_end = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // almost three ticks
    EXPECT_EQ(ticks, at_the_end);
    EXPECT_EQ(machine.exit_code(), 1);
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

// ---- Files whose writing fails ----

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(FailedFiles, FullDeviceIsOneLineAndExitTwo) {
  const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "3", "--dump", "/dev/full"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(lines(r.err), 1) << r.err;
  EXPECT_EQ(r.err.rfind("velmic-a: /dev/full: ", 0), 0u) << r.err;
}

TEST(FailedFiles, WriteThatFailsMidwayKeepsTheOldFile) {
  // A file-size limit stops the dump a tenth of the way in.
  const std::string dump = fresh_path("limited.raw");
  { std::ofstream(dump) << "the previous dump"; }
  const auto r = run_process("/bin/sh", {"-c", "ulimit -f 250 && exec \"$0\" \"$@\"", VELMIC_B_PATH, "--headless",
                                         "--frames", "20", "--dump", dump});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(dump), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dump), "the previous dump");
  EXPECT_EQ(leftover_temporaries(dump), 0);
}

// ---- Hostile command lines ----

// One line, its end the only control character: no argument or file name
// quoted in it may break the line or reach the terminal as a control code.
bool one_clean_line(const std::string& text) {
  if (text.empty() || text.back() != '\n') return false;
  return std::none_of(text.begin(), text.end() - 1, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

std::string many_keys(size_t n, const std::string& last = "") {
  std::string list = "1:4B";
  for (size_t i = 1; i < n; ++i) list += ",1:4D";
  return list + last;
}

TEST(HostileCommandLines, RefusedInOneLineBeforeAnythingRuns) {
  const std::vector<std::vector<std::string>> refused = {
      {"--headless", "--frames", "5\n6"},
      {"--headless", "--\x1b[2J\x1b[31mred"},
      {"--headless", ""},
      {"\xff\xfe", "--headless"},
      {"--headless", "--frames", "-5"},
      {"--headless", "--frames", "\xef\xbc\x95"},  // a full-width 5
      {"--headless", "--frames", "18446744073709551616"},
      {"--headless", "--frames=1000000000001"},
      {"--headless", "--frames=2", "--frames=2"},
      {"--headless", "--frames", "2", "--keys", many_keys(20000, ",0:01")},
      {"--headless", "--frames", "2", "--dump", "/nonexistent-dir/a\nb\x1b[0m.raw"},
  };
  for (const auto& args : refused) {
    const auto r = run_process(VELMIC_A_PATH, args, 10000);
    EXPECT_EQ(r.exit_code, 2) << joined(args);
    EXPECT_EQ(r.out, "") << joined(args);
    EXPECT_TRUE(one_clean_line(r.err)) << joined(args) << ": " << r.err;
  }
}

TEST(HostileCommandLines, OddButGoodOnesRun) {
  const std::string odd_name = fresh_path("\xc5\xbc\xc3\xb3\xc5\x82w \x01 =.raw");
  const std::vector<std::vector<std::string>> good = {
      {"--headless", "--frames", "3", "--keys", many_keys(20000)},
      {"--headless", "--frames=0003", "--dump=" + odd_name},
      {"--headless", "--keys=3:1C", "--frames=1000000000000"},
  };
  for (const auto& args : good) {
    const auto r = run_process(VELMIC_B_PATH, args, 10000);
    EXPECT_EQ(r.exit_code, 1) << joined(args) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, REPORT)) << joined(args) << ": " << r.out;
    EXPECT_EQ(r.err, "") << joined(args);
  }
  EXPECT_EQ(read_file(odd_name).size(), 3u * FRAME_BYTES);
}

}  // namespace
}  // namespace velmic
