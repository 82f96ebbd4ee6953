// The headless program from outside: its frames, its report, its dump, and
// the keys that end a run or are flushed.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "report.h"
#include "run_process.h"
#include "types.h"

namespace velmic {
namespace {

using test::read_file;
using test::run_process;
using test::temp_path;

TEST(Headless, RunsTheFramesAndReports) {
  for (const char* path : {VELMIC_A_PATH, VELMIC_B_PATH}) {
    const std::string dump = temp_path("run.raw");
    const auto r = run_process(path, {"--headless", "--frames", "5", "--dump", dump});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, test::REPORT)) << r.out;
    EXPECT_EQ(r.err, "");
    const std::string frames = read_file(dump);
    ASSERT_EQ(frames.size(), 5u * SCREEN_BYTES);
    // Column 319 is never drawn by a triangle and keeps the clear colour.
    const char clear = std::string(path) == VELMIC_A_PATH ? 32 : 0;
    for (size_t at = 319; at < frames.size(); at += 320) ASSERT_EQ(frames[at], clear) << at;
  }
}

TEST(Headless, KeysEndTheRunOrAreFlushed) {
  struct Case {
    const char* frames;
    const char* keys;
    size_t frames_drawn;
  };
  const Case cases[] = {
      {"10", "1:4B,1:4D,3:1C", 3},  // Enter in frame 3 ends it
      {"10", "2:01", 2},
      {"10", "1:01", 1},            // seen after the first frame
      {"10", "2:4B,2:01", 10},      // Esc behind Left is flushed with it
      {"4", "4:4B,4:4E", 4},        // the frame limit still ends the run
      {"3", "7:01", 3},             // a key after the last frame is never typed
  };
  for (const Case& c : cases) {
    const std::string dump = temp_path("keys.raw");
    const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", c.frames, "--keys", c.keys, "--dump", dump});
    EXPECT_EQ(r.exit_code, 1) << c.keys << r.err;
    EXPECT_EQ(read_file(dump).size(), c.frames_drawn * SCREEN_BYTES) << c.keys;
  }
}

}  // namespace
}  // namespace velmic
