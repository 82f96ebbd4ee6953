// Files the program cannot write: refused before anything is drawn where the
// path cannot be a file, reported in one line (exit code 2) where the writing
// fails, and never a truncated file, a temporary or a lost old file left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "machine/common/options.h"
#include "report.h"
#include "run_process.h"
#include "written_files.h"

namespace velmic {
namespace {

using test::fresh_path;
using test::leftover_temporaries;
using test::read_file;
using test::run_process;

const std::string KEYS = "3:4B,6:48,9:4E,12:4D,15:50,18:4A,21:4B";  // the light moves: frames change

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Every option that names a file the run writes, from the table of options.
std::vector<std::string> file_options() {
  std::vector<std::string> names;
  for (const OptionSpec& o : common_options())
    if (o.value == "FILE" && o.name != "--config") names.emplace_back(o.name);  // --config's is read, not written
  return names;
}

TEST(FailedFiles, UnwritablePathsAreRefusedBeforeDrawing) {
  const std::vector<std::string> options = file_options();
  ASSERT_GE(options.size(), 4u) << "--dump, --screenshot, --record and --save-keys name files";
  const std::string dir = fresh_path("refused");
  std::filesystem::create_directories(dir);
  const std::string plain_file = dir + "/plain";
  std::ofstream(plain_file) << "x";
  for (const std::string& option : options) {
    for (const std::string& path : {std::string("/nonexistent-dir/x"), plain_file + "/under-a-file"}) {
      const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "3", option, path});
      EXPECT_EQ(r.exit_code, 2) << option << " " << path;
      EXPECT_EQ(r.out, "") << option << " " << path << ": nothing ran";
      EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
      EXPECT_EQ(lines(r.err), 1) << r.err;
    }
  }
  // Files opened before the one refused are dropped with it.
  const std::string dump = fresh_path("before.raw"), png = fresh_path("before.png");
  const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "3", "--dump", dump, "--screenshot", png,
                                             "--record", "/nonexistent-dir/x.gif"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_FALSE(std::filesystem::exists(dump));
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_FALSE(leftover_temporaries(png));
}

TEST(FailedFiles, FullDeviceIsOneLineAndExitTwo) {
  const std::vector<std::string> options = file_options();
  ASSERT_GE(options.size(), 4u) << "--dump, --screenshot, --record and --save-keys name files";
  const std::string full = test::full_device("full");  // never the system's /dev/full
  for (const std::string& option : options) {
    const auto r = run_process(VELMIC_A_PATH, {"--headless", "--frames", "20", "--keys", KEYS, option, full});
    EXPECT_EQ(r.exit_code, 2) << option;
    EXPECT_TRUE(std::regex_match(r.out, test::REPORT)) << option << ": the run ends normally, with its report";
    EXPECT_EQ(lines(r.err), 1) << option << ": " << r.err;
    EXPECT_EQ(r.err.rfind("velmic-a: " + full + ": ", 0), 0u) << option << ": " << r.err;
  }
}

// What a faulty program can write in a test is bounded: every process the
// tests start inherits a file-size limit (see tests/support/run_process).
TEST(FailedFiles, TheTestsBoundWhatAProgramWrites) {
  ASSERT_TRUE(test::file_size_limited());
  const auto r = run_process("/bin/sh", {"-c", "ulimit -f"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(r.out, "unlimited\n");
  EXPECT_LE(std::stoull(r.out), 512ull * 1024 * 1024 / 512) << "blocks of 512 bytes";
}

// 150 keys, one a frame: a key file of more than 512 bytes.
std::string many_keys() {
  std::string list;
  for (int frame = 1; frame <= 150; ++frame) list += (list.empty() ? "" : ",") + std::to_string(frame) + ":4B";
  return list;
}

TEST(FailedFiles, FailedWriteKeepsTheOldFile) {
  // A file size limit makes every write past it fail (EFBIG); the program
  // sees it as an error, whether SIGXFSZ is ignored or not. A directory in
  // the way is refused before anything runs.
  struct Case {
    const char* what;
    const char* option;
    const char* program;
    int limit_blocks;  // of 512 bytes; 0: a directory is in the way
    bool ignore_xfsz;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"a dump stopped a tenth of the way in", "--dump", VELMIC_B_PATH, 250, false, {"--frames", "20"}},
      {"a screenshot past 512 bytes", "--screenshot", VELMIC_A_PATH, 1, true, {"--frames", "20", "--keys", KEYS}},
      {"a recording past 512 bytes", "--record", VELMIC_A_PATH, 1, true, {"--frames", "20", "--keys", KEYS}},
      {"a key file past 512 bytes", "--save-keys", VELMIC_A_PATH, 1, true, {"--frames", "160", "--keys", many_keys()}},
      {"a directory for the dump", "--dump", VELMIC_A_PATH, 0, false, {"--frames", "2"}},
      {"a directory for the screenshot", "--screenshot", VELMIC_A_PATH, 0, false, {"--frames", "2"}},
      {"a directory for the recording", "--record", VELMIC_A_PATH, 0, false, {"--frames", "2"}},
      {"a directory for the key file", "--save-keys", VELMIC_A_PATH, 0, false, {"--frames", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool directory = c.limit_blocks == 0;
    const std::string target = fresh_path("in-the-way");
    if (directory) std::filesystem::create_directories(target + "/sub");
    else std::ofstream(target) << "the previous file";
    std::string shell = "exec \"$0\" \"$@\"";
    if (c.ignore_xfsz) shell = "trap '' XFSZ; " + shell;
    if (!directory) shell = "ulimit -f " + std::to_string(c.limit_blocks) + " && " + shell;
    std::vector<std::string> args{"-c", shell, c.program, "--headless", c.option, target};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = run_process("/bin/sh", args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(target), std::string::npos) << r.err;
    if (directory) {
      // The program names itself first; under an emulator, by its own path.
      const std::string message = ": " + target + ": cannot write: Is a directory\n";
      EXPECT_TRUE(r.err.size() > message.size() && r.err.ends_with(message)) << r.err;
      EXPECT_EQ(r.out, "") << "nothing ran";
      EXPECT_TRUE(std::filesystem::is_directory(target + "/sub"));
    } else {
      EXPECT_EQ(read_file(target), "the previous file");
    }
    EXPECT_FALSE(leftover_temporaries(target));
    std::filesystem::remove_all(target);
  }
}

}  // namespace
}  // namespace velmic
