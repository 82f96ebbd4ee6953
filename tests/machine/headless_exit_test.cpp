// Every way out of the headless program, with real processes and real
// signals: one report, exit code 1, and every file it writes whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "report.h"
#include "run_process.h"
#include "types.h"
#include "written_files.h"

namespace velmic {
namespace {

using test::fresh_path;
using test::quoted;
using test::read_file;
using test::run_process;
using test::SignalAt;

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
    const std::string what = std::string(program) + " " + quoted(args);
    EXPECT_EQ(r.exit_code, 1) << what << r.err;
    EXPECT_TRUE(std::regex_match(r.out, test::REPORT)) << what << ": " << r.out;
    EXPECT_EQ(r.err, "") << what;
    if (!path.signals.empty()) {
      // Ended at the next frame's key check, the tick thread joined.
      EXPECT_LT(r.elapsed_ms - path.signals.front().after_ms, 2000) << what;
    }
    EXPECT_TRUE(test::whole_png(read_file(screenshot))) << what;
    if (path.frames > 0) {
      EXPECT_EQ(read_file(dump).size(), size_t{SCREEN_BYTES} * path.frames) << what;
    }
    EXPECT_FALSE(test::leftover_temporaries(screenshot)) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Headless, ExitPaths, testing::ValuesIn(EXIT_PATHS),
                         [](const testing::TestParamInfo<ExitPath>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmic
