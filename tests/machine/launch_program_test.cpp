// The programs' command lines from outside: bad and hostile ones refused in
// one clean line before anything runs, odd but good ones run, and the usage
// --help prints, which the command line's document must hold word for word.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "build_kind.h"
#include "report.h"
#include "run_process.h"
#include "types.h"

namespace velmic {
namespace {

using test::fresh_path;
using test::quoted;
using test::read_file;
using test::run_process;

// One line, its end the only control character: no argument or file name
// quoted in it may break the line or reach the terminal as a control code.
bool one_clean_line(const std::string& text) {
  if (text.empty() || text.back() != '\n') return false;
  return std::none_of(text.begin(), text.end() - 1, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

std::string many_keys(size_t n, const std::string& last = "") {
  std::string list = "1:4B";
  for (size_t i = 1; i < n; ++i) list += ",1:4D";
  return list + last;
}

TEST(HostileCommandLines, RefusedInOneLineBeforeAnythingRuns) {
  const std::vector<std::vector<std::string>> refused = {
      // Bad counts and key lists.
      {"--headless", "--frames", "0"},
      {"--headless", "--frames", "-3"},
      {"--headless", "--frames", "-5"},
      {"--headless", "--frames", "12x"},
      {"--headless", "--frames", "99999999999999999999999"},
      {"--headless", "--frames", "18446744073709551616"},
      {"--headless", "--frames=1000000000001"},
      {"--headless", "--frames", "\xef\xbc\x95"},  // a full-width 5
      {"--headless", "--frames"},
      {"--headless", "--frames", "5", "--frames", "6"},
      {"--headless", "--frames=2", "--frames=2"},
      {"--headless", "--frames", "5", "--keys", "2:4B,1:4D"},
      {"--headless", "--frames", "5", "--keys", "1:4"},
      {"--headless", "--frames", "5", "--keys", "0:4B"},
      {"--headless", "--frames", "5", "--keys", "1:GG"},
      {"--headless", "--frames", "5", "--keys", "1:4B,"},
      {"--headless", "--frames", "5", "--keys", ""},
      {"--headless", "--frames", "2", "--keys", many_keys(20000, ",0:01")},
      {"--headless", "--frames", "5", "--dump", ""},
      {"--headless", "--frames", "5", "--dump", "/nonexistent-dir/x.raw"},
      // Options that are none, and bytes meant to break the message's line.
      {"--headless", "--bogus"},
      {"--headless", ""},
      {"\xff\xfe", "--headless"},
      {"--headless", "--frames", "5\n6"},
      {"--headless", "--\x1b[2J\x1b[31mred"},
      {"--headless", "--frames", "2", "--dump", "/nonexistent-dir/a\nb\x1b[0m.raw"},
  };
  const std::string dump = fresh_path("never.raw");
  for (auto args : refused) {
    // A dump asked for where the line has none: it must never be begun.
    if (std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.rfind("--dump", 0) == 0; }))
      args.insert(args.end(), {"--dump", dump});
    const auto r = run_process(VELMIC_A_PATH, args, 10000);
    EXPECT_EQ(r.exit_code, 2) << quoted(args);
    EXPECT_EQ(r.out, "") << quoted(args);
    EXPECT_TRUE(one_clean_line(r.err)) << quoted(args) << ": " << r.err;
    EXPECT_FALSE(std::filesystem::exists(dump)) << quoted(args);
  }
}

TEST(HostileCommandLines, OddButGoodOnesRun) {
  const std::string odd_name = fresh_path("\xc5\xbc\xc3\xb3\xc5\x82w \x01 =.raw");
  const std::vector<std::vector<std::string>> good = {
      {"--headless", "--frames", "3", "--keys", many_keys(20000)},
      {"--headless", "--frames=0003", "--dump=" + odd_name},
      {"--headless", "--keys=3:1C", "--frames=1000000000000"},
  };
  for (const auto& args : good) {
    const auto r = run_process(VELMIC_B_PATH, args, 10000);
    EXPECT_EQ(r.exit_code, 1) << quoted(args) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, test::REPORT)) << quoted(args) << ": " << r.out;
    EXPECT_EQ(r.err, "") << quoted(args);
  }
  EXPECT_EQ(read_file(odd_name).size(), 3u * SCREEN_BYTES);
}

TEST(Usage, HelpPrintsUsage) {
  const auto r = run_process(VELMIC_B_PATH, {"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("--headless"), std::string::npos);
}

// docs/command-line.md shows the usage in a fenced block, exactly as
// `velmic-a --help` prints it; a build without the window lacks the window's
// options, so only a build with every backend can tell.
TEST(Usage, TheCommandLineDocumentHoldsTheHelpWordForWord) {
  if (!test::built_with("window")) GTEST_SKIP() << "built without the window: its usage lacks the window's options";
  const auto r = run_process(VELMIC_A_PATH, {"--help"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The usage names the program by its name alone.
  const std::string help = r.out;
  ASSERT_EQ(help.rfind("usage: velmic-a ", 0), 0u) << help;
  const std::string doc = read_file(VELMIC_COMMAND_LINE_DOC);
  ASSERT_NE(doc, "") << VELMIC_COMMAND_LINE_DOC << " is missing";
  // The block: a fence line, the text, a closing fence.
  const size_t at = doc.find("\n" + help + "```\n");
  ASSERT_NE(at, std::string::npos) << VELMIC_COMMAND_LINE_DOC << " does not hold what --help prints:\n" << help;
  ASSERT_GT(at, 0u) << "no fence before the usage";
  const size_t fence = doc.rfind('\n', at - 1) + 1;
  EXPECT_EQ(doc.compare(fence, 3, "```"), 0) << "the usage is not the whole of a fenced block";
}

}  // namespace
}  // namespace velmic
