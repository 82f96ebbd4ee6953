// What cmake --install puts on a system: the programs (in games/, as
// Debian's games are in /usr/games), the manual page, the README and docs
// (without the README's recording), the copyright file and the changelog,
// the desktop entries and their icon, installed into a folder of the test's
// own and run from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "machine/launch/backends.h"
#include "machine/launch/command_line.h"
#include "run_process.h"
#include "virtual_display.h"

namespace velmic {
namespace {

namespace fs = std::filesystem;
using test::run_process;

const std::regex REPORT("\r\n[0-9]{3}\\.[0-9]{2} klatek/sek");

// The build installed into a fresh prefix, once for every test here.
class Installed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = test::fresh_path("prefix");
    install_ = run_process(CMAKE_COMMAND, {"--install", VELMIC_BINARY_DIR, "--prefix", prefix_});
  }
  void SetUp() override { ASSERT_EQ(install_.exit_code, 0) << install_.out << install_.err; }

  static std::string at(const std::string& path) { return prefix_ + "/" + path; }
  // An installed program with `args`; through the emulator in a cross build.
  static test::ProcessResult run(const std::string& program, std::vector<std::string> args) {
    const std::string emulator = VELMIC_EMULATOR;
    if (emulator.empty()) return run_process(at("games/" + program), args);
    args.insert(args.begin(), at("games/" + program));
    return run_process(test::find_in_path(emulator), args);
  }

  static inline std::string prefix_;
  static inline test::ProcessResult install_;
};

TEST_F(Installed, EveryFileInItsPlace) {
  std::set<std::string> expected = {
      "games/velmic-a",
      "games/velmic-b",
      "share/man/man6/velmic-a.6.gz",
      "share/man/man6/velmic-b.6.gz",
      "share/doc/velmic/README.md",
      "share/doc/velmic/copyright",
      "share/doc/velmic/changelog.gz",
      "share/applications/velmic-a.desktop",
      "share/applications/velmic-b.desktop",
      "share/icons/hicolor/256x256/apps/velmic.png",
  };
#ifdef VELMIC_LIBRETRO_DIR  // the libretro cores, where they are built
  for (const char* core : {"velmic_a_libretro", "velmic_b_libretro"}) {
    expected.insert(std::string(VELMIC_LIBRETRO_DIR) + "/" + core + ".so");
    expected.insert(std::string("share/libretro/info/") + core + ".info");
  }
  expected.insert("share/lintian/overrides/velmic");
#endif
  // docs/ but the README's 5 MB recording: no large pictures among the docs.
  for (const auto& e : fs::directory_iterator(fs::path(VELMIC_SOURCE_DIR) / "docs"))
    if (e.path().filename() != "velmic-a.gif") expected.insert("share/doc/velmic/docs/" + e.path().filename().string());
  std::set<std::string> installed;
  for (const auto& e : fs::recursive_directory_iterator(prefix_))
    if (!e.is_directory()) installed.insert(e.path().lexically_relative(prefix_).string());
  EXPECT_EQ(installed, expected);
  EXPECT_EQ(fs::read_symlink(at("share/man/man6/velmic-b.6.gz")), "velmic-a.6.gz") << "one page for both";
  const auto mode = fs::status(at("games/velmic-a")).permissions();
  EXPECT_NE(mode & fs::perms::others_exec, fs::perms::none);
}

// The installed programs are the built ones: the same frames, the report,
// exit code 1.
TEST_F(Installed, ProgramsRunHeadlessAsBuilt) {
  for (const auto& [program, built] : {std::pair{"velmic-a", VELMIC_A_PATH}, std::pair{"velmic-b", VELMIC_B_PATH}}) {
    SCOPED_TRACE(program);
    const std::string ours = test::fresh_path("installed.raw"), theirs = test::fresh_path("built.raw");
    const std::vector<std::string> args{"--headless", "--frames", "40", "--keys", "3:4B,9:4E,20:48"};
    auto with_dump = [&](const std::string& dump) {
      std::vector<std::string> a = args;
      a.insert(a.end(), {"--dump", dump});
      return a;
    };
    const auto r = run(program, with_dump(ours));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, REPORT)) << r.out;
    ASSERT_EQ(run_process(built, with_dump(theirs)).exit_code, 1);
    EXPECT_EQ(fs::file_size(ours), 40u * SCREEN_BYTES);
    EXPECT_TRUE(test::read_file(ours) == test::read_file(theirs)) << "other frames than the build's";
    const auto v = run(program, {"--version"});
    EXPECT_EQ(v.out, std::string(program) + " " + VELMIC_VERSION + "\n");
  }
}

// Each entry starts its variant's window and names the installed icon;
// desktop-file-validate finds nothing to say.
TEST_F(Installed, DesktopEntriesStartTheirVariant) {
  for (const std::string variant : {"a", "b"}) {
    const std::string entry = test::read_file(at("share/applications/velmic-" + variant + ".desktop"));
    EXPECT_NE(entry.find("\nExec=velmic-" + variant + "\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=velmic\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nTerminal=false\n"), std::string::npos) << entry;
    // What SDL gives the window as its class: the program's name.
    EXPECT_NE(entry.find("\nStartupWMClass=velmic-" + variant + "\n"), std::string::npos) << entry;
  }
  const std::string validate = test::find_in_path("desktop-file-validate");
  if (validate.empty()) GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
  for (const char* entry : {"share/applications/velmic-a.desktop", "share/applications/velmic-b.desktop"}) {
    const auto r = run_process(validate, {at(entry)});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out + r.err, "") << entry;
  }
}

// The manual page formats without a warning and has an entry for every
// option of the usage.
TEST_F(Installed, ManualPageHasEveryOption) {
  const std::string installed = at("share/man/man6/velmic-a.6.gz");
  const std::string page = run_process(test::find_in_path("gzip"), {"-dc", installed}).out;
  ASSERT_NE(page.find(".TH VELMIC 6"), std::string::npos) << page.substr(0, 200);
  const std::string text = usage("velmic-a", backends());
  const std::regex option("--[a-z0-9-]+");
  int options = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    std::string roff;  // as the page writes it: each hyphen \-
    for (const char c : it->str()) roff += c == '-' ? "\\-" : std::string(1, c);
    const bool entry = page.find("\n.TP\n.B " + roff + "\n") != std::string::npos ||
                       page.find("\n.TP\n.BI " + roff + " ") != std::string::npos;
    EXPECT_TRUE(entry) << it->str() << " has no entry in the manual";
    ++options;
  }
  EXPECT_GT(options, 10);
  if (test::find_in_path("groff").empty()) GTEST_SKIP() << "groff is not installed";
  const auto r = run_process("/bin/sh", {"-c", "gzip -dc \"$0\" | groff -man -ww -z", installed});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "") << "groff's warnings";
}

}  // namespace
}  // namespace velmic
