// The headless program from outside: its command line, its report, its dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "machine/launch/backends.h"
#include "machine/launch/command_line.h"
#include "machine/host/output_file.h"
#include "run_process.h"

namespace velmic {
namespace {

using test::run_process;
using test::temp_path;

using test::read_file;

const std::regex REPORT("\r\n[0-9]{3}\\.[0-9]{2} klatek/sek");

TEST(Headless, RunsTheFramesAndReports) {
  for (const char* path : {VELMIC_A_PATH, VELMIC_B_PATH}) {
    const std::string dump = temp_path("run.raw");
    const auto r = run_process(path, {"--headless", "--frames", "5", "--dump", dump});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, REPORT)) << r.out;
    EXPECT_EQ(r.err, "");
    const std::string frames = read_file(dump);
    ASSERT_EQ(frames.size(), 5u * 64000);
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
    EXPECT_EQ(read_file(dump).size(), c.frames_drawn * 64000) << c.keys;
  }
}

TEST(Headless, BadCommandLinesAreRefusedBeforeAnythingRuns) {
  const std::string dump = temp_path("never.raw");
  const std::vector<std::vector<std::string>> bad = {
      {"--headless", "--frames", "0"},
      {"--headless", "--frames", "-3"},
      {"--headless", "--frames", "12x"},
      {"--headless", "--frames", "99999999999999999999999"},
      {"--headless", "--frames"},
      {"--headless", "--frames", "5", "--frames", "6"},
      {"--headless", "--bogus"},
      {"--headless", "--frames", "5", "--keys", "2:4B,1:4D"},
      {"--headless", "--frames", "5", "--keys", "1:4"},
      {"--headless", "--frames", "5", "--keys", "0:4B"},
      {"--headless", "--frames", "5", "--keys", "1:GG"},
      {"--headless", "--frames", "5", "--keys", "1:4B,"},
      {"--headless", "--frames", "5", "--keys", ""},
      {"--headless", "--frames", "5", "--dump", ""},
      {"--headless", "--frames", "5", "--dump", "/nonexistent-dir/x.raw"},
  };
  for (auto args : bad) {
    if (args.back() != "/nonexistent-dir/x.raw" && args.back() != "") {
      args.push_back("--dump");
      args.push_back(dump);
    }
    const auto r = run_process(VELMIC_A_PATH, args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.exit_code, 2) << joined;
    EXPECT_EQ(r.out, "") << joined;
    EXPECT_NE(r.err, "") << joined;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dump)) << joined;
  }
}

TEST(Headless, HelpPrintsUsage) {
  const auto r = run_process(VELMIC_B_PATH, {"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("--headless"), std::string::npos);
}

TEST(Headless, DumpThatCannotBeWrittenWholeIsReported) {
  const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "3", "--dump", "/dev/full"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
}

TEST(Headless, FailedDumpLeavesAnExistingFileAlone) {
  // A directory where the dump is to go: refused before anything runs, and
  // the directory and what is in it are left as they were.
  const std::string dir = temp_path("in-the-way");
  std::filesystem::create_directories(dir + "/sub");
  const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "2", "--dump", dir});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  // The program names itself first; under an emulator, by its own path.
  const std::string message = ": " + dir + ": cannot write: Is a directory\n";
  EXPECT_TRUE(r.err.size() > message.size() && r.err.ends_with(message) && r.err.find('\n') == r.err.size() - 1)
      << r.err;
  EXPECT_EQ(r.out, "") << "nothing ran";
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/sub"));
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(dir).parent_path()))
    EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST(Options, KeyListsAndValues) {
  const ParseResult r = parse_options({"--headless", "--frames=7", "--keys", "1:4b,1:4D,3:1C"}, backends());
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(*r.options.frames, 7u);
  ASSERT_EQ(r.options.keys.size(), 3u);
  EXPECT_EQ(r.options.keys[0].scan, 0x4B);
  EXPECT_EQ(r.options.keys[2].frame, 3u);
  EXPECT_EQ(r.options.keys[2].scan, 0x1C);
  EXPECT_NE(parse_options({"--screenshot-frame", "3"}, backends()).error, "");
  EXPECT_NE(parse_options({"--dump", "x", "--record", "x"}, backends()).error, "");
  EXPECT_NE(parse_options({"--screenshot", "x", "--record", "x"}, backends()).error, "");
  EXPECT_NE(parse_options({"--dump", "x", "--screenshot", "x"}, backends()).error, "");
  EXPECT_EQ(parse_options({"--dump", "x", "--screenshot", "y", "--record", "z"}, backends()).error, "");
  EXPECT_NE(parse_options({"--screenshot", "a.png", "--screenshot-frame", "9", "--frames", "3"}, backends()).error, "");
}

}  // namespace
}  // namespace velmic

namespace velmic {
namespace {

TEST(OutputFile, WritesLostInTheBufferAreNotCommitted) {
  // A write smaller than the stream's buffer is taken without complaint;
  // only the flush at the commit finds /dev/full full.
  OutputFile file;
  ASSERT_TRUE(file.open("/dev/full"));
  ASSERT_TRUE(file.write("x", 1));
  EXPECT_FALSE(file.commit());
  EXPECT_NE(file.error().find("/dev/full"), std::string::npos);
}

}  // namespace
}  // namespace velmic
