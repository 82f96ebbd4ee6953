// Every way out of the terminal backend gives the terminal back as it was:
// keys and fatal signals in tmux panes, and terminals that go away (a
// pseudo-terminal of the test's own, hung up). The break signals are
// host_break_signals_test's, over every backend.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "build_kind.h"
#include "pty_run.h"
#include "report.h"
#include "run_process.h"
#include "tmux_pane.h"
#include "types.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::fresh_path;
using test::PaneRun;
using test::PtyRun;
using test::read_file;

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

struct ExitCase {
  const char* name;
  std::function<void(PaneRun&, pid_t)> end;
  int signal;  // the fatal signal that ends it, 0 when the exit sequence runs
  std::vector<std::string> args = {"--terminal"};
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class TerminalExit : public testing::TestWithParam<ExitCase> {};

TEST_P(TerminalExit, LeavesTheTerminalAsItFoundItReportsOnceExitsOne) {
  const ExitCase& c = GetParam();
  PaneRun run(80, 25, VELMIC_A_PATH, c.args);
  if (!run.ok()) GTEST_SKIP() << run.why();
  const std::string at_rest = run.modes_at_rest();
  ASSERT_EQ(at_rest, test::PANE_AT_REST);
  const pid_t pid = run.pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(test::wait_until_drawing(run));
  EXPECT_EQ(run.tmux().modes(), test::PANE_HELD);
  std::this_thread::sleep_for(300ms);
  c.end(run, pid);
  const auto code = run.wait(20s);
  ASSERT_TRUE(code) << "still running";
  EXPECT_EQ(run.stty_after(), run.stty_before());
  EXPECT_EQ(run.tmux().modes(), at_rest);
  const std::string text = run.tmux().text();
  if (c.signal == 0) {
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(count_of(text, "klatek/sek"), 1) << text;
    std::smatch m;
    std::string trimmed = text;
    trimmed.erase(0, trimmed.find_first_not_of("\n "));
    trimmed.erase(trimmed.find_last_not_of("\n ") + 1);
    EXPECT_TRUE(std::regex_match(trimmed, test::REPORT_LINE)) << "the pane shows more than the report:\n" << text;
  } else {
    // A sanitizer's own handler may report the signal and end the process its own way.
    if (!test::SANITIZED) {
      EXPECT_EQ(*code, 128 + c.signal);
    }
    EXPECT_NE(*code, 0);
    EXPECT_NE(*code, 1);
    EXPECT_EQ(count_of(text, "klatek/sek"), 0) << text;
  }
}

std::function<void(PaneRun&, pid_t)> typed(std::vector<std::string> keys) {
  return [keys](PaneRun& run, pid_t) { run.tmux().keys(keys); };
}
std::function<void(PaneRun&, pid_t)> sent(int number) {
  return [number](PaneRun&, pid_t pid) { kill(pid, number); };
}

const ExitCase EXIT_CASES[] = {
    {"KeyQ", typed({"q"}), 0},
    {"KeyQWithoutDisplayOrFlag", typed({"q"}), 0, {}},  // the terminal is chosen by itself
    {"EscAlone", typed({"Escape"}), 0},
    {"Enter", typed({"Enter"}), 0},
    {"CtrlC", typed({"C-c"}), 0},   // a key like any other in raw mode
    {"CtrlZ", typed({"C-z"}), 0},
    {"F1", typed({"F1"}), 0},
    {"Sigsegv", sent(SIGSEGV), SIGSEGV},
    {"Sigabrt", sent(SIGABRT), SIGABRT},
    {"Sigquit", sent(SIGQUIT), SIGQUIT},
};
INSTANTIATE_TEST_SUITE_P(Paths, TerminalExit, testing::ValuesIn(EXIT_CASES),
                         [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// ---- Terminals that go away ----

// A terminal that goes away: the program sees end of input (and SIGHUP when
// it was its controlling terminal) and ends like with the exit key.
TEST(TerminalHangUp, EndsThroughTheExitSequence) {
  for (const bool controlling : {true, false}) {
    SCOPED_TRACE(controlling ? "controlling terminal" : "not the controlling terminal");
    PtyRun run(VELMIC_A_PATH, {"--terminal"}, 80, 25, controlling);
    ASSERT_GT(run.pid(), 0);
    run.read_for(500ms);
    run.hang_up();
    const auto hung_up = Clock::now();
    const auto code = run.wait(20s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    EXPECT_LT(Clock::now() - hung_up, 3s);
  }
}

// A session saved with --save-keys and ended by a hang-up, replayed headless
// from that file, gives the very frames the terminal showed and ends where
// the session did: the hang-up is in the file like any end from outside.
TEST(TerminalHangUp, SavedSessionReplaysHeadlessToTheSameLastFrame) {
  for (const bool controlling : {true, false}) {
    SCOPED_TRACE(controlling ? "controlling terminal" : "not the controlling terminal");
    const std::string saved = fresh_path("hang-up.keys"), shown = fresh_path("hang-up.raw"),
                      again = fresh_path("replay.raw");
    PtyRun run(VELMIC_A_PATH, {"--terminal", "--save-keys", saved, "--dump", shown}, 80, 25, controlling);
    ASSERT_GT(run.pid(), 0);
    run.read_for(300ms);
    // Left twice, keypad +, Up: in normal and in application mode.
    for (const char* key : {"\x1b[D", "\x1bOD", "\x1bOk", "\x1b[A"}) {
      run.type(key);
      run.read_for(100ms);
    }
    run.hang_up();
    const auto code = run.wait(20s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    const std::string keys = read_file(saved);
    EXPECT_EQ(keys.rfind("# velmic-a: ", 0), 0u) << keys;
    EXPECT_EQ(count_of(keys, ":4B\n"), 2) << keys;
    EXPECT_EQ(count_of(keys, ":4E\n"), 1) << keys;
    EXPECT_EQ(count_of(keys, ":48\n"), 1) << keys;
    EXPECT_NE(keys.find("# ended from outside\n"), std::string::npos) << keys;

    // Without its end in the file the replay would run until it is killed.
    const auto r = test::run_process(VELMIC_A_PATH, {"--headless", "--keys", "@" + saved, "--dump", again}, 30000);
    ASSERT_EQ(r.exit_code, 1) << r.err;
    const std::string session = read_file(shown), replay = read_file(again);
    EXPECT_GT(session.size(), 20u * SCREEN_BYTES);
    EXPECT_EQ(replay.size(), session.size()) << "the replay does not end in the session's last frame";
    EXPECT_TRUE(replay == session) << "the replay shows other frames";
  }
}

}  // namespace
}  // namespace velmic
