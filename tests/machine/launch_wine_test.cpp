// The Windows programs from outside, run under Wine and held to the Linux
// programs: the same report and exit code, the same one-line refusals of a
// bad command line, Ctrl+C ending a run like a key, and files written whole
// under names in any letters. (Sessions saved on one system and replayed on
// the other are window_wine_run_test.cpp's.)
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "report.h"
#include "run_process.h"
#include "types.h"
#include "wine_run.h"
#include "written_files.h"

namespace velmic {
namespace {

using test::fresh_path;
using test::quoted;
using test::read_file;
using test::run_process;

class WineRun : public testing::Test {
 public:
  void SetUp() override {
    std::string why;
    windows_a_ = test::windows_program(Variant::A, why);
    windows_b_ = test::windows_program(Variant::B, why);
    if (windows_a_.empty() || windows_b_.empty()) GTEST_SKIP() << why;
    wine_.emplace();
  }

  std::string windows_a_, windows_b_;
  std::optional<test::WineServer> wine_;
};

TEST_F(WineRun, HeadlessRunsGiveTheLinuxReportExitCodeAndFrames) {
  struct Variants {
    std::string on_windows, on_linux;  // the programs
  };
  const Variants programs[] = {{windows_a_, VELMIC_A_PATH}, {windows_b_, VELMIC_B_PATH}};
  for (const Variants& p : programs) {
    SCOPED_TRACE(p.on_windows);
    const std::string windows_dump = fresh_path("windows.raw"), linux_dump = fresh_path("linux.raw");
    const std::vector<std::string> args{"--headless", "--frames", "400", "--keys", "3:4B,9:4E,20:48,21:48,300:4A"};
    std::vector<std::string> windows_args = args, linux_args = args;
    windows_args.insert(windows_args.end(), {"--dump", windows_dump});
    linux_args.insert(linux_args.end(), {"--dump", linux_dump});
    const auto w = run_process(p.on_windows, windows_args);
    const auto l = run_process(p.on_linux, linux_args);
    EXPECT_EQ(w.exit_code, 1) << w.err;
    EXPECT_EQ(l.exit_code, 1) << l.err;
    // The DOS program's own bytes: CR LF, the rate, no other line end.
    EXPECT_TRUE(std::regex_match(w.out, test::REPORT)) << w.out;
    EXPECT_EQ(w.err, "");
    const std::string frames = read_file(windows_dump);
    EXPECT_EQ(frames.size(), 400u * SCREEN_BYTES);
    EXPECT_TRUE(frames == read_file(linux_dump)) << "the Windows program drew other frames";
  }
}

TEST_F(WineRun, ABadCommandLineIsOneLineAndExitCode2AsOnLinux) {
  const std::vector<std::vector<std::string>> refused = {
      {"--bogus"},
      {"--headless", "--frames"},
      {"--headless", "--frames", "0"},
      {"--headless", "--frames", "5", "--keys", "2:4B,1:4D"},
      {"--headless", "--keys", "@/nonexistent-dir/session.keys"},
      {"--headless", "--dump", "/nonexistent-dir/x.raw"},
      {"--headless", "--fullscreen"},
      {"--headless", "--dump", "x.raw", "--record", "x.raw"},
  };
  for (const auto& args : refused) {
    const auto w = run_process(windows_a_, args, 20000);
    const auto l = run_process(VELMIC_A_PATH, args, 20000);
    EXPECT_EQ(w.exit_code, 2) << quoted(args);
    EXPECT_EQ(w.out, "") << quoted(args);
    ASSERT_EQ(std::count(w.err.begin(), w.err.end(), '\n'), 1) << quoted(args) << w.err;
    EXPECT_EQ(w.err.back(), '\n') << quoted(args);
    // After the program's name, the same words as on Linux.
    const std::string w_message = w.err.substr(w.err.find(".exe: ") + 6);
    const std::string l_message = l.err.substr(l.err.find(": ") + 2);
    EXPECT_EQ(w_message, l_message) << quoted(args);
  }
  // The terminal is not in the Windows build: the usage has no --terminal,
  // and asking for it is an unknown option.
  const auto help = run_process(windows_a_, {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("--terminal"), std::string::npos) << help.out;
  const auto terminal = run_process(windows_a_, {"--terminal"});
  EXPECT_EQ(terminal.exit_code, 2);
  EXPECT_NE(terminal.err.find("unknown option '--terminal'"), std::string::npos) << terminal.err;
}

// Wine turns SIGINT into the console's Ctrl+C.
TEST_F(WineRun, CtrlCEndsTheRunWithTheReportAndEveryFileWhole) {
  const std::string screenshot = fresh_path("ctrl-c.png"), keys = fresh_path("ctrl-c.keys");
  const auto r = run_process(windows_b_, {"--headless", "--keys", "1:4B,2:4E", "--screenshot", screenshot,
                                          "--save-keys", keys},
                             30000, SIGINT, 1500);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, test::REPORT)) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_LT(r.elapsed_ms - 1500, 3000) << "not ended at the next frame";
  EXPECT_TRUE(test::whole_png(read_file(screenshot)));
  const std::string saved = read_file(keys);
  EXPECT_EQ(saved.rfind("# velmic-b: ", 0), 0u) << saved;
  EXPECT_NE(saved.find("# ended from outside\n"), std::string::npos) << saved;
  EXPECT_FALSE(test::leftover_temporaries(keys));
}

TEST_F(WineRun, FilesAreWrittenWholeUnderTheirNamesOrNotAtAll) {
  // Letters outside every old Windows code page: the manifest's UTF-8.
  const std::string named = fresh_path("klatka \xc5\x82\xc3\xb3" "d\xc5\xba \xce\xb1\xce\xb2.raw");
  auto r = run_process(windows_a_, {"--headless", "--frames", "3", "--dump", named});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(read_file(named).size(), 3u * SCREEN_BYTES) << "no file of that name";

  // An older file is replaced whole, through a temporary beside it.
  const std::string old = test::written("old.raw", "an older file");
  r = run_process(windows_a_, {"--headless", "--frames", "2", "--dump", old});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(read_file(old).size(), 2u * SCREEN_BYTES);
  EXPECT_FALSE(test::leftover_temporaries(old));

  // A device is written in place.
  r = run_process(windows_a_, {"--headless", "--frames", "2", "--dump", "NUL", "--record", "nul"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_FALSE(std::filesystem::exists("NUL")) << "a file named NUL";

  // A folder is no file: refused before the first frame.
  const std::string folder = fresh_path("a-folder");
  std::filesystem::create_directory(folder);
  r = run_process(windows_a_, {"--headless", "--frames", "2", "--dump", folder});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(": cannot write: Is a directory\n"), std::string::npos) << r.err;
}

// A name given the Windows way, with backslashes through a folder with a dot
// in its name: the extension is the file's own, as with "/" (the captures
// once took the folder's ".v2\\b" for one and refused the name).
TEST_F(WineRun, BackslashPathsThroughADottedFolderNameTheFileAsSlashesDo) {
  const std::string folder = fresh_path("shots.v2");
  std::filesystem::create_directory(folder);
  std::string windows_folder = "Z:" + folder;  // Wine's drive for the root
  std::replace(windows_folder.begin(), windows_folder.end(), '/', '\\');
  for (const char* name : {"b", "b.png"}) {
    SCOPED_TRACE(name);
    const std::string path = windows_folder + "\\" + name;
    const auto r = run_process(windows_a_, {"--headless", "--frames", "2", "--screenshot", path});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(test::whole_png(read_file(folder + "/" + name))) << "no PNG at " << path;
  }
  // A recording without an extension beside them, and a name of another
  // format still refused by its own extension, before anything runs.
  auto r = run_process(windows_a_, {"--headless", "--frames", "2", "--record", windows_folder + "\\r"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_TRUE(std::filesystem::exists(folder + "/r"));
  r = run_process(windows_a_, {"--headless", "--frames", "2", "--screenshot", windows_folder + "\\b.gif"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("a screenshot is written as PNG, not .gif: name it .png"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(folder + "/b.gif"));
}

}  // namespace
}  // namespace velmic
