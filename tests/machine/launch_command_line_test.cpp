// The command line parsed: option values, key lists up to their limit, key
// files, and the options that cannot go together.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "machine/launch/backends.h"
#include "machine/launch/command_line.h"
#include "run_process.h"
#include "written_files.h"

namespace velmic {
namespace {

using test::fresh_path;
using test::run_process;
using test::written;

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

TEST(CommandLine, KeyListsUpToTheLimitAndOnePast) {
  struct Case {
    size_t entries;
    bool accepted;
  };
  const Case cases[] = {{MAX_SCRIPTED_KEYS, true}, {MAX_SCRIPTED_KEYS + 1, false}};
  for (const Case& c : cases) {
    std::string list = "1:4B,";  // doubled up to the length wanted: quick even unoptimised
    while (list.size() < c.entries * 5) list += list;
    list.resize(c.entries * 5 - 1);
    const ParseResult r = parse_options({"--headless", "--keys", list}, backends());
    EXPECT_EQ(r.error.empty(), c.accepted) << c.entries << ": " << r.error;
    if (c.accepted) {
      EXPECT_EQ(r.options.keys.size(), c.entries);
    } else {
      EXPECT_EQ(r.error, "--keys: more than 1000000 keys");
    }
  }
}

TEST(KeyFile, CommandLineTakesItAndRefusesBadOnesBeforeRunning) {
  const std::string good = written("cl.keys", "2:4B\n3:1C\n");
  const ParseResult r = parse_options({"--headless", "--keys", "@" + good}, backends());
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.options.keys.size(), 2u);
  EXPECT_EQ(r.options.keys[1].scan, 0x1C);
  EXPECT_EQ(parse_options({"--keys=@" + good}, backends()).options.keys.size(), 2u);
  EXPECT_NE(parse_options({"--keys", "@"}, backends()).error, "");
  EXPECT_NE(parse_options({"--save-keys", ""}, backends()).error, "");
  EXPECT_NE(parse_options({"--save-keys", "x", "--dump", "x"}, backends()).error, "");
  EXPECT_NE(parse_options({"--save-keys", "x", "--record", "x"}, backends()).error, "");
  EXPECT_EQ(parse_options({"--save-keys", "x", "--keys", "@" + good}, backends()).error, "");

  // Through the program: one line, exit code 2, nothing drawn or written.
  const std::string bad = written("run.keys", "1:4B\n\x1b[31m\n");
  const std::string saved = fresh_path("never.keys");
  const auto run = run_process(VELMIC_A_PATH, {"--headless", "--keys", "@" + bad, "--save-keys", saved});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(bad + ": line 2: "), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "control characters are shown, not sent";
  EXPECT_FALSE(std::filesystem::exists(saved));
}

}  // namespace
}  // namespace velmic
