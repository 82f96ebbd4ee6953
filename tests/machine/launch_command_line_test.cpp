// The command line parsed: option values as a user types them (numbers too
// large for any counter, key lists with blanks, the captures' and the
// window's size), key lists up to their limit, key files, --version, and
// the options that cannot go together.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

struct ValueCase {
  std::vector<std::string> args;
  const char* error;  // the whole message, "" when accepted
};

void PrintTo(const ValueCase& c, std::ostream* out) {
  for (const auto& a : c.args) *out << "'" << a << "' ";
}

const ValueCase VALUE_CASES[] = {
    // Too many digits for 64 bits is a whole number still, only too large.
    {{"--frames", "99999999999999999999999"},
     "--frames: 99999999999999999999999 is too large (at most 1000000000000)"},
    {{"--frames", "18446744073709551616"}, "--frames: 18446744073709551616 is too large (at most 1000000000000)"},
    {{"--frames", "1000000000001"}, "--frames: 1000000000001 is too large (at most 1000000000000)"},
    {{"--screenshot", "s.png", "--screenshot-frame", "99999999999999999999999"},
     "--screenshot-frame: 99999999999999999999999 is too large (at most 1000000000000)"},
    {{"--frames", "1000000000000"}, ""},
    {{"--frames", "00000000000000000000000000005"}, ""},
    {{"--frames", "12a"}, "--frames: '12a' is not a positive whole number"},
    {{"--frames", "0"}, "--frames: '0' is not a positive whole number"},
    // Blanks around a list's entries, as around a key file's.
    {{"--keys", "1:4B, 2:4D"}, ""},
    {{"--keys", " 1:4B ,\t2:4D "}, ""},
    {{"--keys", "1:4B, ,2:4D"}, "--keys: entry 2: not FRAME:SCANCODE"},
    {{"--keys", "1:4B,2 :4D"}, "--keys: entry 2: the frame must be a number from 1"},
    {{"--screenshot", "s.png", "--capture-4-3", "3"}, ""},
    {{"--record", "r.gif", "--capture-4-3", "8"}, ""},
    {{"--capture-4-3", "2"}, "--capture-4-3 needs --screenshot or --record"},
    {{"--record", "r.gif", "--capture-4-3", "9"}, "--capture-4-3: '9' is not a whole number from 1 to 8"},
    {{"--record", "r.gif", "--capture-4-3", "0"}, "--capture-4-3: '0' is not a whole number from 1 to 8"},
    // Like --help, --version is all a run does: what else is given is not checked together.
    {{"--version", "--screenshot-frame", "3"}, ""},
    {{"--version=1"}, "--version takes no value"},
    // Given twice is the option's name given twice, whatever its values and
    // however they follow it.
    {{"--frames=100", "--frames=5"}, "--frames given twice"},
    {{"--dump=a.raw", "--dump", "b.raw"}, "--dump given twice"},
    // An unknown option a small edit away from one of the table's is named.
    {{"--frame", "10"}, "unknown option '--frame': did you mean --frames?"},
    {{"--frame=10"}, "unknown option '--frame=10': did you mean --frames?"},
    {{"--farmes", "10"}, "unknown option '--farmes': did you mean --frames?"},
    {{"--screenshot-frames", "3"}, "unknown option '--screenshot-frames': did you mean --screenshot-frame?"},
    {{"-help"}, "unknown option '-help': did you mean --help?"},
    {{"--headles"}, "unknown option '--headles': did you mean --headless?"},
    {{"--ab"}, "unknown option '--ab'"},
    {{"--bogus"}, "unknown option '--bogus'"},
    {{"frames", "10"}, "unknown option 'frames': did you mean --frames?"},
};

class CommandLineValues : public testing::TestWithParam<ValueCase> {};

TEST_P(CommandLineValues, AcceptedOrRefusedInOneLine) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(parse_options(c.args, backends()).error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineValues, testing::ValuesIn(VALUE_CASES));

#if defined(VELMIC_BACKEND_WINDOW)  // velmic_launch's flag: the table has the window
const ValueCase WINDOW_SIZE_CASES[] = {
    {{"--window-size", "640x480"}, ""},
    {{"--window-size", "1x16384"}, ""},
    {{"--window-size", "640x480", "--fullscreen"}, ""},
    {{"--fulscreen"}, "unknown option '--fulscreen': did you mean --fullscreen?"},
    {{"--window-size", "640"}, "--window-size: '640' is not WIDTHxHEIGHT (e.g. 1280x960)"},
    {{"--window-size", "640x"}, "--window-size: '640x' is not WIDTHxHEIGHT (e.g. 1280x960)"},
    // The form is right; a side is what is wrong.
    {{"--window-size", "0x480"}, "--window-size: 0x480 has a side of 0 (each side is from 1 to 16384)"},
    {{"--window-size", "0x0"}, "--window-size: 0x0 has a side of 0 (each side is from 1 to 16384)"},
    {{"--window-size", "640X480"}, ""},
    {{"--window-size", "640X480X2"}, "--window-size: '640X480X2' is not WIDTHxHEIGHT (e.g. 1280x960)"},
    {{"--window-size", "640x480x2"}, "--window-size: '640x480x2' is not WIDTHxHEIGHT (e.g. 1280x960)"},
    {{"--window-size", "16385x480"}, "--window-size: 16385x480 is too large (at most 16384 a side)"},
    {{"--window-size", "640x99999999999999999999"},
     "--window-size: 640x99999999999999999999 is too large (at most 16384 a side)"},
    {{"--headless", "--window-size", "640x480"}, "--window-size needs the window, not --headless"},
};

INSTANTIATE_TEST_SUITE_P(WindowSize, CommandLineValues, testing::ValuesIn(WINDOW_SIZE_CASES));

TEST(CommandLineWindowSize, TheSizeAsGivenOrThreeTimesTheScreenAt4By3) {
  EXPECT_EQ(parse_options({}, backends()).options.window.size, (WindowSize{960, 720}));
  EXPECT_EQ(parse_options({"--window-size=1024x600"}, backends()).options.window.size, (WindowSize{1024, 600}));
  EXPECT_EQ(parse_options({"--window-size", "960X720"}, backends()).options.window.size, (WindowSize{960, 720}));
}
#endif

TEST(CommandLineKeyList, BlanksAroundEntriesTypeTheSameKeys) {
  const ParseResult plain = parse_options({"--keys", "1:4B,2:4D,9:1C"}, backends());
  const ParseResult blanks = parse_options({"--keys", "1:4B, 2:4D,  9:1C "}, backends());
  ASSERT_EQ(blanks.error, "");
  ASSERT_EQ(blanks.options.keys.size(), plain.options.keys.size());
  for (size_t i = 0; i < plain.options.keys.size(); ++i) {
    EXPECT_EQ(blanks.options.keys[i].frame, plain.options.keys[i].frame);
    EXPECT_EQ(blanks.options.keys[i].scan, plain.options.keys[i].scan);
  }
}

TEST(CommandLineVersion, NameAndVersionThenExitZero) {
  for (const auto& [path, name] : {std::pair{VELMIC_A_PATH, "velmic-a"}, std::pair{VELMIC_B_PATH, "velmic-b"}}) {
    const auto r = run_process(path, {"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string(name) + " " + VELMIC_VERSION + "\n");
    EXPECT_EQ(r.err, "");
  }
}


}  // namespace
}  // namespace velmic
