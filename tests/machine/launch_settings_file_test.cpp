// The settings file: good and bad files and their one-line messages, the
// command line winning over it, settings for a backend not running, the
// window's memory ranked over the file, and --config / --no-config through
// the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "machine/launch/backends.h"
#include "machine/launch/command_line.h"
#include "machine/launch/settings_file.h"
#include "run_process.h"
#include "written_files.h"

namespace velmic {
namespace {

using namespace std::chrono_literals;
using test::Child;
using test::environment_with;
using test::fresh_path;
using test::written;

// Checks the settings file at three depths: parse_settings alone against a table of texts,
// parse_settings and apply_settings merged with a parsed command line, and the built program run
// as a child under XDG directories of its own. An empty message means success at every depth. The
// merge has an order: parse_options comes first, since apply_settings takes its `given` along with
// its options, then parse_settings, then apply_settings with the one backend that is to run. Cases
// that need the window's options are compiled only with VELMIC_BACKEND_WINDOW.
struct FileCase {
  const char* text;
  const char* error;  // the whole message, "" when the file is good
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FileCase's namespace.
// Without it a failing row would be shown as the raw bytes of two pointers.
void PrintTo(const FileCase& c, std::ostream* out) { *out << "'" << c.text << "'"; }

const FileCase FILE_CASES[] = {
    {"", ""},
    {"# nothing but a comment\n\n   \t\n", ""},
    {"capture-4-3 = 2\r\n", ""},  // written on Windows
    {"capture-4-3=2 # and a comment\n", ""},
    {"frames = 100\n", "line 1: frames is for the command line only, not a settings file"},
    {"\nkeys = 1:4B\n", "line 2: keys is for the command line only, not a settings file"},
    {"dump = frames.raw\n", "line 1: dump is for the command line only, not a settings file"},
    {"config = other.conf\n", "line 1: config is for the command line only, not a settings file"},
    {"help = yes\n", "line 1: help is for the command line only, not a settings file"},
    {"headless = yes\n", "line 1: headless is for the command line only, not a settings file"},
    {"capture-4-3 = 9\n", "line 1: capture-4-3: '9' is not a whole number from 1 to 8"},
    {"capture-4-3 = 2\ncapture-4-3 = 3\n", "line 2: capture-4-3 given twice (first on line 1)"},
    {"capture-4-3\n", "line 1: 'capture-4-3' is not NAME = VALUE (e.g. fullscreen = yes)"},
    {"= 2\n", "line 1: '= 2' is not NAME = VALUE (e.g. fullscreen = yes)"},
    {"capture-4-4 = 2\n", "line 1: unknown setting 'capture-4-4': did you mean capture-4-3?"},
    {"--capture-4-3 = 2\n", "line 1: unknown setting '--capture-4-3': did you mean capture-4-3?"},
    // A near name that is no setting is not offered.
    {"frame = 2\n", "line 1: unknown setting 'frame'"},
    {"colour = red\n", "line 1: unknown setting 'colour'"},
    {"ok = \x1b[2J\n", "line 1: unknown setting 'ok'"},
    {"capture-4-3 = 2\n# fine so far\nx\n", "line 3: 'x' is not NAME = VALUE (e.g. fullscreen = yes)"},
#if defined(VELMIC_BACKEND_WINDOW)
    {"fullscreen = yes\nscale = crt\nwindow-size = 1280x960\n", ""},
    {"fullscreen = no\nremember-window = on\nvga-timing = true\ndisplay-rate = false\n", ""},
    {"window-place = -10,20\n", ""},
    {"fullscreen = maybe\n", "line 1: fullscreen: 'maybe' is not yes or no"},
    {"fullscreen =\n", "line 1: fullscreen: '' is not yes or no"},
    {"fullscreen = YES\n", "line 1: fullscreen: 'YES' is not yes or no"},
    {"fulscreen = yes\n", "line 1: unknown setting 'fulscreen': did you mean fullscreen?"},
    {"scale = blurry\n", "line 1: scale: 'blurry' is not a scale (sharp, nearest, integer or crt)"},
    {"window-size = 1280\n", "line 1: window-size: '1280' is not WIDTHxHEIGHT (e.g. 1280x960)"},
    {"window-place = 1,2,3\n",
     "line 1: window-place: '1,2,3' is not X,Y (e.g. 100,50; each from -16384 to 16384)"},
    {"vga-timing = yes\ndisplay-rate = yes\n", "line 2: display-rate and vga-timing exclude each other"},
#endif
};

class SettingsFiles : public testing::TestWithParam<FileCase> {};

// Only the message is compared here. What a good file's settings do to the options is checked
// through settled() below.
TEST_P(SettingsFiles, ReadOrRefusedInOneLine) {
  std::vector<Setting> settings;
  EXPECT_EQ(parse_settings(GetParam().text, backends(), settings), GetParam().error);
}

// Makes one test per row, named by the row's index, so a row put in the middle renumbers the tests
// after it.
INSTANTIATE_TEST_SUITE_P(Table, SettingsFiles, testing::ValuesIn(FILE_CASES));

TEST(SettingsFile, ALineLongerThan4096CharactersIsRefused) {
  std::vector<Setting> settings;
  // "capture-4-3 = 2" is 15 characters, so the padding brings the line to exactly 4096. The
  // newline is not counted, but trailing spaces are: one more makes 4097 and is refused.
  const std::string line = "capture-4-3 = 2" + std::string(4096 - 15, ' ');
  EXPECT_EQ(parse_settings(line + "\n", backends(), settings), "");
  EXPECT_EQ(parse_settings(line + " \n", backends(), settings), "line 1: longer than 4096 characters");
}

// The options after the command line `args` and the settings `text`, on
// the backend the command line chooses (headless unless it says).
Options settled(const std::vector<std::string>& args, const std::string& text, const Backend* backend = nullptr) {
  ParseResult parsed = parse_options(args, backends());
  // EXPECT and not ASSERT, here and below: ASSERT returns without a value, which a function
  // returning Options cannot do.
  EXPECT_EQ(parsed.error, "");
  std::vector<Setting> settings;
  EXPECT_EQ(parse_settings(text, backends(), settings), "");
  // Callers whose arguments name no backend pass one in. If both are null, the test fails on the
  // next line and the merge is skipped instead of dereferencing null.
  const Backend* chosen = backend ? backend : parsed.options.backend;
  EXPECT_NE(chosen, nullptr);
  if (chosen) apply_settings(parsed.options, parsed.given, settings, *chosen);
  return parsed.options;
}

TEST(SettingsFile, TheCommandLineWins) {
  // Shows that the file's 2 arrives when the option is not given. Without this, the next check
  // would also pass if the file were ignored altogether.
  EXPECT_EQ(settled({"--headless", "--screenshot", "s.png"}, "capture-4-3 = 2\n").capture_4_3, 2u);
  EXPECT_EQ(settled({"--headless", "--screenshot", "s.png", "--capture-4-3", "3"}, "capture-4-3 = 2\n").capture_4_3,
            3u);
}

#if defined(VELMIC_BACKEND_WINDOW)
// Looked up by name, so the tests do not depend on the order of backends(). A null passed on to
// settled() would mean the backend of the command line.
const Backend* window() {
  for (const Backend* b : backends())
    if (b->name == "window") return b;
  return nullptr;
}

TEST(SettingsFile, TheWindowsOwnForTheWindowAndNothingElse) {
  const Options in_window = settled({}, "fullscreen = yes\nscale = crt\nwindow-size = 1280x960\n", window());
  EXPECT_TRUE(in_window.window.fullscreen);
  EXPECT_EQ(in_window.window.scale, Scale::Crt);
  // The outer parentheses keep the comma within the braces from splitting the macro's arguments.
  EXPECT_EQ(in_window.window.size, (WindowSize{1280, 960}));
  // Headless has nothing to do with them: they are not refused, only not its.
  const Options headless = settled({"--headless"}, "fullscreen = yes\nwindow-size = 1280x960\n");
  EXPECT_FALSE(headless.window.fullscreen);
  // Equal to a default WindowSize, so the file's 1280x960 never reached the options.
  EXPECT_EQ(headless.window.size, WindowSize{});
}

TEST(SettingsFile, AFlagOnTheCommandLineWinsOverTheOneItExcludes) {
  EXPECT_TRUE(settled({}, "display-rate = yes\n", window()).window.display_rate);
  // The option given is vga-timing, not display-rate, so looking for the same name would not be
  // enough: a setting also gives way to an option that excludes it. Both in one file are an error
  // instead, as the table has it.
  EXPECT_FALSE(settled({"--vga-timing"}, "display-rate = yes\n", window()).window.display_rate);
  EXPECT_FALSE(settled({}, "display-rate = no\n", window()).window.display_rate);
  EXPECT_EQ(settled({"--window-size", "640x480"}, "window-size = 1280x960\n", window()).window.size,
            (WindowSize{640, 480}));
}

TEST(SettingsFile, TheWindowsMemoryGoesBeforeTheFileAndAfterTheCommandLine) {
  std::vector<Setting> memory, file;
  ASSERT_EQ(parse_settings("window-size = 800x600\nwindow-place = 5,6\nfullscreen = no\n", backends(), memory),
            "");
  ASSERT_EQ(parse_settings("window-size = 1280x960\nfullscreen = yes\nscale = crt\n", backends(), file), "");
  // The memory goes in front because the first setting of a name wins. Here window-size stands
  // twice, 800x600 and then 1280x960, and 800x600 is kept. One text cannot hold such a pair, since
  // parse_settings refuses a name given twice; it arises only by joining two lists.
  std::vector<Setting> ranked = memory;
  ranked.insert(ranked.end(), file.begin(), file.end());
  ParseResult parsed = parse_options({"--window-place", "7,8"}, backends());
  apply_settings(parsed.options, parsed.given, ranked, *window());
  EXPECT_EQ(parsed.options.window.size, (WindowSize{800, 600}));
  EXPECT_FALSE(parsed.options.window.fullscreen) << "fullscreen = no remembered hides the file's yes";
  // Only the file has a scale, so it comes through from behind the memory.
  EXPECT_EQ(parsed.options.window.scale, Scale::Crt);
  // The command line's 7,8 stands before the memory's 5,6.
  EXPECT_EQ(parsed.options.window.position, (std::pair{7, 8}));
}
#endif

// Through the program, with a home of the test's own.
struct Home {
  std::string config, state;
  // The folder must exist before the file is written into it, and the name given to written() must
  // lead to the same place as `config`. `state` is only a path: nothing here creates it, so a test
  // can tell whether the program did.
  Home(const std::string& name, const std::string& text)
      : config(fresh_path(name + "-config")), state(fresh_path(name + "-state")) {
    std::filesystem::create_directories(config + "/velmic");
    written(name + "-config/velmic/velmic.conf", text);
  }
  // Points both XDG directories at this home, so that the settings of whoever runs the tests play
  // no part.
  std::vector<std::string> environment() const {
    return environment_with({"XDG_CONFIG_HOME=", "XDG_STATE_HOME="},
                            {"XDG_CONFIG_HOME=" + config, "XDG_STATE_HOME=" + state});
  }
};

TEST(SettingsFileRun, ABadFileIsOneLineAndExitCode2BeforeTheFirstFrame) {
  // An option every build has: the window's are unknown where it is not built.
  const Home home("bad", "# mine\ncaptur-4-3 = 2\n");
  const std::string dump = fresh_path("never.raw");
  Child program(VELMIC_A_PATH, {"--headless", "--frames", "3", "--dump", dump}, home.environment());
  EXPECT_EQ(program.wait(20s), 2);
  EXPECT_EQ(program.out(), "");
  EXPECT_EQ(program.err(), "velmic-a: " + home.config +
                               "/velmic/velmic.conf: line 2: unknown setting 'captur-4-3': did you mean capture-4-3?\n");
  // No dump file: the settings are refused before an output file is made.
  EXPECT_FALSE(std::filesystem::exists(dump));
}

TEST(SettingsFileRun, NoConfigReadsNoneAndConfigReadsAnother) {
  // Misspelt on purpose. Were this file read, the run would end with 2 and a message, so the clean
  // end under --no-config shows that it was not.
  const Home home("ignored", "fulscreen = yes\n");
  const std::string other = written("other.conf", "frames = 3\n");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  // A finished run exits with 1, a refused one with 2. The "none.conf" row calls fresh_path twice
  // and needs the same path both times. In the last row other.conf is bad as well, but the clash
  // of the two options is what gets reported.
  const Case cases[] = {
      {{"--no-config"}, 1, ""},
      {{"--config", other}, 2, "velmic-a: " + other + ": line 1: frames is for the command line only, not a settings file\n"},
      {{"--config", fresh_path("none.conf")},
       2, "velmic-a: " + fresh_path("none.conf") + ": cannot read: No such file or directory\n"},
      {{"--config", home.config}, 2, "velmic-a: " + home.config + ": cannot read: Is a directory\n"},
      {{"--config", other, "--no-config"}, 2, "velmic-a: --config and --no-config exclude each other (see --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::quoted(c.args));
    std::vector<std::string> args{"--headless", "--frames", "3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child program(VELMIC_A_PATH, args, home.environment());
    EXPECT_EQ(program.wait(20s), c.exit_code);
    EXPECT_EQ(program.err(), c.err);
  }
}

TEST(SettingsFileRun, NoFileIsNoSettingsAndHelpNeedsNone) {
  const Home home("missing", "");
  // The folder stays and only the file is gone. A missing file in the usual place is silent, while
  // one named by --config is refused.
  std::filesystem::remove(home.config + "/velmic/velmic.conf");
  Child plain(VELMIC_A_PATH, {"--headless", "--frames", "3"}, home.environment());
  EXPECT_EQ(plain.wait(20s), 1);
  EXPECT_EQ(plain.err(), "");
  // With this file an ordinary run would exit with 2, so the 0 shows that --help does not depend
  // on the settings.
  const Home bad("bad", "fulscreen = yes\n");
  Child help(VELMIC_A_PATH, {"--help"}, bad.environment());
  EXPECT_EQ(help.wait(20s), 0) << "--help is all that run does";
}

#if defined(VELMIC_BACKEND_WINDOW)
// A file made for the window must not stop a headless run, nor one in a
// place with no display from falling back to the terminal's refusal.
TEST(SettingsFileRun, TheWindowsSettingsDoNotStopAHeadlessRun) {
  // remember-window = yes gives the last check its point: the state directory stays absent
  // although the file asks for remembering.
  const Home home("window", "fullscreen = yes\nscale = crt\nremember-window = yes\n");
  Child program(VELMIC_A_PATH, {"--headless", "--frames", "3"}, home.environment());
  EXPECT_EQ(program.wait(20s), 1);
  EXPECT_EQ(program.err(), "");
  EXPECT_FALSE(std::filesystem::exists(home.state)) << "only the window remembers";
}
#endif

}  // namespace
}  // namespace velmic
