// The break signals (host/break_signals.h: SIGINT, SIGTERM, SIGHUP), alone,
// several at once or a millisecond apart, end a run the same way in every
// backend built: once, through the exit sequence, soon after the first of
// them; one report, exit code 1, nothing on standard error, every file it
// writes whole, and a terminal given back as it was found. One table of
// signals, run over the backends, with real processes and real signals.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "child_process.h"
#include "machine/launch/backends.h"
#include "report.h"
#include "run_process.h"
#include "tmux_pane.h"
#include "virtual_display.h"
#include "written_files.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Child;
using test::fresh_path;
using test::quoted;
using test::read_file;
using test::SignalAt;

// ---- The table of signals ----

struct BreakCase {
  const char* name;
  std::vector<SignalAt> signals;  // each `after_ms` from when the run is well under way
  std::vector<std::string> args;  // besides the backend's own and the screenshot
};

const BreakCase BREAK_CASES[] = {
    {"Sigint", {{SIGINT, 0}}, {}},
    {"Sigterm", {{SIGTERM, 0}}, {}},
    {"Sighup", {{SIGHUP, 0}}, {}},
    // A second signal while the first is being handled changes nothing.
    {"SigintThenSigtermAtOnce", {{SIGINT, 0}, {SIGTERM, 0}}, {}},
    {"SigtermTwiceAtOnce", {{SIGTERM, 0}, {SIGTERM, 0}}, {}},
    {"ThreeSignalsAMillisecondApart", {{SIGHUP, 0}, {SIGINT, 1}, {SIGTERM, 2}}, {}},
    {"SignalsWhileStillSteering", {{SIGINT, 0}, {SIGHUP, 0}}, {"--keys", "1:4B,2:4E,3:48,4:4A"}},
};

// Sends `signals` to `pid`, each at its time from now (those due at the
// same time back to back); the time of the first.
Clock::time_point send(pid_t pid, const std::vector<SignalAt>& signals) {
  const auto start = Clock::now();
  for (const SignalAt& s : signals) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(s.after_ms));
    kill(pid, s.number);
  }
  return start;
}

// ---- The backends ----

// What a run gave.
struct Ended {
  std::optional<int> exit_code;  // none when it was still running after 20 s
  std::string printed;           // its standard output; in a terminal, the text its screen shows
  std::string err;               // its standard error; in a terminal, on its screen too
  Clock::duration after_signal{};  // from the first signal to its end
};

// The run of `program` with `args` in a backend, the signals sent once it
// is well under way. `why_not` says why it cannot run here, if it cannot.
using RunIn = void (*)(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<SignalAt>& signals, Ended& ended, std::string& why_not);

void signal_child(Child& child, std::chrono::milliseconds under_way, const std::vector<SignalAt>& signals,
                  Ended& ended) {
  ASSERT_GT(child.pid(), 0);
  std::this_thread::sleep_for(under_way);
  const auto first = send(child.pid(), signals);
  ended.exit_code = child.wait(20s);
  ended.after_signal = Clock::now() - first;
  ended.printed = child.out();
  ended.err = child.err();
}

void run_headless(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<SignalAt>& signals, Ended& ended, std::string&) {
  std::vector<std::string> all{"--headless"};
  all.insert(all.end(), args.begin(), args.end());
  Child child(program, all, test::environment_with({}, {}));
  signal_child(child, 500ms, signals, ended);  // well past start-up, even under the sanitizers
}

void run_in_window(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<SignalAt>& signals, Ended& ended, std::string& why_not) {
  test::VirtualDisplay display;
  std::string why;
  if (!display.start(why)) {
    why_not = "no virtual X server: " + why;
    return;
  }
  // The window is the choice by itself where there is a display.
  Child child(program, args,
              test::environment_with({"WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="},
                                     {"DISPLAY=" + display.name(), "SDL_VIDEODRIVER=x11"}));
  signal_child(child, 1500ms, signals, ended);  // the window open and frames running
}

void run_in_terminal(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<SignalAt>& signals, Ended& ended, std::string& why_not) {
  std::vector<std::string> all{"--terminal"};
  all.insert(all.end(), args.begin(), args.end());
  test::PaneRun run(80, 25, program, all);
  if (!run.ok()) {
    why_not = run.why();
    return;
  }
  const std::string at_rest = run.modes_at_rest();
  ASSERT_EQ(at_rest, test::PANE_AT_REST);
  const pid_t pid = run.pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(test::wait_until_drawing(run));
  EXPECT_EQ(run.tmux().modes(), test::PANE_HELD);
  std::this_thread::sleep_for(300ms);
  const auto first = send(pid, signals);
  ended.exit_code = run.wait(20s);
  ended.after_signal = Clock::now() - first;
  ASSERT_TRUE(ended.exit_code) << "still running";
  // The terminal as it was found: its line settings and its modes.
  EXPECT_EQ(run.stty_after(), run.stty_before());
  EXPECT_EQ(run.tmux().modes(), at_rest);
  std::string text = run.tmux().text();
  text.erase(0, text.find_first_not_of("\n "));
  text.erase(text.find_last_not_of("\n ") + 1);
  ended.printed = text;
}

struct BackendRun {
  const char* name;  // as the table of backends calls it
  RunIn run;
  std::vector<const char*> programs;
  const std::regex* report;  // what it printed must be: the report alone
  std::chrono::milliseconds soon;  // the end at most this long after the first signal
};

void PrintTo(const BackendRun& b, std::ostream* out) { *out << b.name; }
void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

const BackendRun BACKEND_RUNS[] = {
    // Ended at the next frame's key check, the tick thread joined.
    {"headless", run_headless, {VELMIC_A_PATH, VELMIC_B_PATH}, &test::REPORT, 2000ms},
    {"terminal", run_in_terminal, {VELMIC_A_PATH}, &test::REPORT_LINE, 3000ms},
    {"window", run_in_window, {VELMIC_A_PATH}, &test::REPORT, 3000ms},
};

bool built(std::string_view name) {
  for (const Backend* b : backends())
    if (b->name == name) return true;
  return false;
}

// A backend in this build that the signals are not run over fails: give it
// a line in BACKEND_RUNS.
TEST(BreakSignals, EveryBackendBuiltIsRunOverTheTable) {
  for (const Backend* b : backends()) {
    bool run = false;
    for (const BackendRun& r : BACKEND_RUNS) run |= b->name == r.name;
    EXPECT_TRUE(run) << "the " << b->name << " backend is not in BACKEND_RUNS";
  }
}

class BreakSignals : public testing::TestWithParam<std::tuple<BackendRun, BreakCase>> {};

TEST_P(BreakSignals, EndTheRunOnceThroughTheExitSequence) {
  const auto& [backend, c] = GetParam();
  if (!built(backend.name)) GTEST_SKIP() << "this build has no " << backend.name << " backend";
  for (const char* program : backend.programs) {
    const std::string screenshot = fresh_path(std::string(backend.name) + "-" + c.name + ".png");
    std::vector<std::string> args{"--screenshot", screenshot};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string what = std::string(program) + " (" + backend.name + ") " + quoted(args);
    Ended ended;
    std::string why_not;
    backend.run(program, args, c.signals, ended, why_not);
    if (!why_not.empty()) GTEST_SKIP() << why_not;
    ASSERT_FALSE(HasFatalFailure()) << what;
    ASSERT_TRUE(ended.exit_code) << what << ": still running";
    EXPECT_EQ(*ended.exit_code, 1) << what << ": " << ended.err;
    EXPECT_TRUE(std::regex_match(ended.printed, *backend.report)) << what << ": " << test::escaped(ended.printed);
    EXPECT_EQ(ended.err, "") << what;
    EXPECT_LT(ended.after_signal, backend.soon) << what;
    EXPECT_TRUE(test::whole_png(read_file(screenshot))) << what;
    EXPECT_FALSE(test::leftover_temporaries(screenshot)) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, BreakSignals,
                         testing::Combine(testing::ValuesIn(BACKEND_RUNS), testing::ValuesIn(BREAK_CASES)),
                         [](const testing::TestParamInfo<std::tuple<BackendRun, BreakCase>>& info) {
                           std::string backend = std::get<0>(info.param).name;
                           backend[0] = static_cast<char>(backend[0] - 'a' + 'A');
                           return backend + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace velmic
