// Every way out of the headless program by its keys and its frame limit,
// with real processes: one report, exit code 1, and every file it writes
// whole. The break signals in a run are host_break_signals_test's, over
// every backend; here, a break before the first frame ends a wait for a
// file as a refusal, and a killed run leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

constexpr int INTO_THE_RUN_MS = 500;  // well past start-up, even under the sanitizers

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

// What a folder holds, by name.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A program that waits before its first frame, for a pipe nobody reads or
// writes yet: each break signal ends the wait, as a refusal (one line naming
// the pipe, exit code 2), and the files opened before it are not left
// behind. Without a break it would wait for ever.
TEST(BreakBeforeTheFirstFrame, EndsAWaitForAPipeAsARefusal) {
  struct Case {
    const char* what;
    const char* option;  // the option that names the pipe
    bool writer;         // a writer holds the pipe open, and writes one line of keys
  };
  const Case cases[] = {
      {"a dump to a pipe nobody reads", "--dump", false},
      {"a key file to save into a pipe nobody reads", "--save-keys", false},
      {"keys from a pipe nobody writes", "--keys", false},
      {"keys from a pipe whose writer stalls", "--keys", true},
  };
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (size_t i = 0; i < std::size(cases) + 1; ++i) {  // each break signal at least once
    const Case& c = cases[i % std::size(cases)];
    const int signal = signals[i % std::size(signals)];
    {
      SCOPED_TRACE(std::string(c.what) + ", signal " + std::to_string(signal));
      const std::string dir = fresh_path("waits");
      std::filesystem::create_directories(dir);
      const std::string fifo = dir + "/pipe";
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      int writer = -1;
      if (c.writer) {
        writer = open(fifo.c_str(), O_RDWR);  // open at once, without a reader
        ASSERT_EQ(write(writer, "1:4B\n", 5), 5);
      }
      const std::string pipe_arg = std::string(c.option) == "--keys" ? "@" + fifo : fifo;
      // The screenshot is opened before the key file to save; the key file to
      // replay is read before anything is opened.
      std::vector<std::string> args{"--headless", "--frames", "50",     "--screenshot",
                                    dir + "/shot.png", c.option, pipe_arg};
      const auto r = run_process(VELMIC_A_PATH, args, 10000, signal, INTO_THE_RUN_MS);
      if (writer >= 0) close(writer);
      EXPECT_EQ(r.exit_code, 2) << quoted(args) << r.err;
      EXPECT_LT(r.elapsed_ms, INTO_THE_RUN_MS + 2000) << "the wait went on after the break";
      EXPECT_EQ(r.out, "") << "nothing ran";
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(fifo + ": "), std::string::npos) << r.err;
      EXPECT_EQ(names_in(dir), std::vector<std::string>{"pipe"}) << "a file or a temporary is left";
      std::filesystem::remove_all(dir);
    }
  }
}

// Killed halfway (SIGKILL: no exit sequence at all), the run leaves nothing:
// its files are written into unnamed temporaries that only get a name once
// they are whole. Where the file system has none, the named temporaries of
// the fallback stay behind (see docs/command-line.md).
TEST(KilledRun, LeavesNoTemporary) {
  const std::string dir = fresh_path("killed");
  std::filesystem::create_directories(dir);
  const int probe = open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << "the test folder's file system has no unnamed files (O_TMPFILE)";
  close(probe);
  std::ofstream(dir + "/old.png") << "the previous screenshot";
  const std::vector<std::string> args{"--headless",          "--dump",      dir + "/d.raw", "--screenshot",
                                      dir + "/old.png",      "--record",    dir + "/r.gif", "--save-keys",
                                      dir + "/k.keys",       "--keys",      "1:4B,2:4D"};
  const auto r = run_process(VELMIC_A_PATH, args, 20000, SIGKILL, INTO_THE_RUN_MS);
  EXPECT_EQ(r.exit_code, 128 + SIGKILL);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"old.png"});
  EXPECT_EQ(read_file(dir + "/old.png"), "the previous screenshot");
}

}  // namespace
}  // namespace velmic
