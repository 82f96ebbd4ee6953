// The command line's values as a user types them: numbers too large for
// any counter, key lists with blanks, the captures' and the window's size,
// --version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/launch/backends.h"
#include "machine/launch/command_line.h"
#include "run_process.h"

namespace velmic {
namespace {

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
};

class CommandLineValues : public testing::TestWithParam<ValueCase> {};

TEST_P(CommandLineValues, AcceptedOrRefusedInOneLine) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(parse_options(c.args, backends()).error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineValues, testing::ValuesIn(VALUE_CASES));

#if defined(VELMIC_HAS_WINDOW)
const ValueCase WINDOW_SIZE_CASES[] = {
    {{"--window-size", "640x480"}, ""},
    {{"--window-size", "1x16384"}, ""},
    {{"--window-size", "640x480", "--fullscreen"}, ""},
    {{"--window-size", "640"}, "--window-size: '640' is not WIDTHxHEIGHT (e.g. 1280x960)"},
    {{"--window-size", "640x"}, "--window-size: '640x' is not WIDTHxHEIGHT (e.g. 1280x960)"},
    {{"--window-size", "0x480"}, "--window-size: '0x480' is not WIDTHxHEIGHT (e.g. 1280x960)"},
    {{"--window-size", "640X480"}, "--window-size: '640X480' is not WIDTHxHEIGHT (e.g. 1280x960)"},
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
    const auto r = test::run_process(path, {"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string(name) + " " + VELMIC_VERSION + "\n");
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace velmic
