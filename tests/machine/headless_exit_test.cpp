// Every way out of the headless program by its keys and its frame limit,
// with real processes: one report, exit code 1, and every file it writes
// whole. The break signals are host_break_signals_test's, over every backend.
#include <gtest/gtest.h>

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

struct ExitPath {
  const char* name;
  std::vector<std::string> args;  // besides --headless and the files
  int frames;                     // frames the run must have shown
};

void PrintTo(const ExitPath& path, std::ostream* out) { *out << path.name; }

const ExitPath EXIT_PATHS[] = {
    {"EnterKey", {"--keys", "2:4B,120:1C"}, 120},
    {"EscAfterControlKeys", {"--keys", "1:4B,2:4E,3:48,3:01,40:01"}, 40},
    {"FrameLimit", {"--frames", "90"}, 90},
};

class ExitPaths : public testing::TestWithParam<ExitPath> {};

TEST_P(ExitPaths, ReportOnceExitCodeOneAndEveryFileWhole) {
  const ExitPath& path = GetParam();
  for (const char* program : {VELMIC_A_PATH, VELMIC_B_PATH}) {
    const std::string screenshot = fresh_path(std::string(path.name) + ".png");
    const std::string dump = fresh_path(std::string(path.name) + ".raw");
    std::vector<std::string> args{"--headless", "--screenshot", screenshot, "--dump", dump};
    args.insert(args.end(), path.args.begin(), path.args.end());
    const auto r = run_process(program, args, 30000);
    const std::string what = std::string(program) + " " + quoted(args);
    EXPECT_EQ(r.exit_code, 1) << what << r.err;
    EXPECT_TRUE(std::regex_match(r.out, test::REPORT)) << what << ": " << r.out;
    EXPECT_EQ(r.err, "") << what;
    EXPECT_TRUE(test::whole_png(read_file(screenshot))) << what;
    EXPECT_EQ(read_file(dump).size(), size_t{SCREEN_BYTES} * path.frames) << what;
    EXPECT_FALSE(test::leftover_temporaries(screenshot)) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Headless, ExitPaths, testing::ValuesIn(EXIT_PATHS),
                         [](const testing::TestParamInfo<ExitPath>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmic
