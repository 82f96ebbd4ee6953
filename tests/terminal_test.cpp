// The terminal backend in real terminals: tmux panes of fixed sizes (keys
// typed with send-keys, cells read back with their colours by capture-pane)
// and pseudo-terminals of this test's own (a slow reader, a hang-up).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame_stream.h"
#include "machine/keys/bios_keys.h"
#include "machine/terminal/terminal_picture.h"
#include "run_process.h"
#include "velmic.h"
#include "virtual_display.h"

extern char** environ;

namespace velmic {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Pixels = std::vector<uint8_t>;
using test::fresh_path;
using test::read_file;
using test::FrameStream;

#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool OPTIMISED = true;  // the build whose speed and CPU use mean something
#else
constexpr bool OPTIMISED = false;
#endif
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

const std::regex REPORT_LINE("[0-9]{3}\\.[0-9]{2} klatek/sek");
// What a pane shows when nothing holds it: normal screen, cursor shown,
// cursor keys and keypad in normal mode.
constexpr const char* PANE_AT_REST = "0 1 0 0";

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// Process CPU time (user + system) of `pid` in nanoseconds, from /proc.
int64_t cpu_ns_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  int64_t utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {  // field 3 is the state
    if (i == 14) utime = std::stoll(field);
    if (i == 15) {
      stime = std::stoll(field);
      break;
    }
  }
  return (utime + stime) * (1'000'000'000 / sysconf(_SC_CLK_TCK));
}

// Resident memory of `pid` in kB.
long rss_kb_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// ---- Frames the program presented: its --dump, through a FIFO ----

// The frames of the headless program given `keys` (frame, scan code).
std::vector<Pixels> headless_frames(const char* program, size_t count,
                                    const std::vector<std::pair<size_t, uint8_t>>& keys) {
  const std::string dump = fresh_path("terminal-headless.raw");
  std::vector<std::string> args{"--headless", "--frames", std::to_string(count), "--dump", dump};
  std::string list;
  for (const auto& [frame, scan] : keys) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%s%zu:%02X", list.empty() ? "" : ",", frame, scan);
    list += entry;
  }
  if (!list.empty()) args.insert(args.end(), {"--keys", list});
  if (test::run_process(program, args).exit_code != 1) return {};
  const std::string data = read_file(dump);
  std::vector<Pixels> frames;
  for (size_t at = 0; at + SCREEN_BYTES <= data.size(); at += SCREEN_BYTES)
    frames.emplace_back(data.begin() + static_cast<ptrdiff_t>(at),
                        data.begin() + static_cast<ptrdiff_t>(at + SCREEN_BYTES));
  return frames;
}

// ---- A tmux server of the test's own, one pane of a fixed size ----

class Tmux {
 public:
  Tmux() {
    static int serial = 0;
    socket_ = "velmic-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  }
  ~Tmux() {
    if (started_) run({"kill-server"});
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Starts the server with one pane of `cols` x `rows` running `command`.
  bool start(int cols, int rows, const std::string& command, std::string& why) {
    path_ = test::find_in_path("tmux");
    if (path_.empty()) {
      why = "tmux is not installed";
      return false;
    }
    unsetenv("TMUX");  // the test may itself run inside tmux
    const auto r = run({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(cols), "-y",
                        std::to_string(rows), command});
    started_ = r.exit_code == 0;
    if (!started_) why = "tmux new-session failed: " + r.err;
    return started_;
  }
  test::ProcessResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-L", socket_});
    return test::run_process(path_, args, 20000);
  }
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args{"send-keys"};
    args.insert(args.end(), names.begin(), names.end());
    run(args);
  }
  void literal(const std::string& bytes) { run({"send-keys", "-l", bytes}); }
  std::string cells() { return run({"capture-pane", "-p", "-e", "-N"}).out; }
  std::string text() { return run({"capture-pane", "-p", "-S", "-", "-E", "-"}).out; }
  std::string modes() {
    std::string s = run({"display-message", "-p", "#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}"}).out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void resize(int cols, int rows) {
    run({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  }

 private:
  std::string path_, socket_;
  bool started_ = false;
};

// The program in a pane, in a shell that records the terminal's modes before
// and after it, its process id and its exit code, then keeps the pane open.
class PaneRun {
 public:
  PaneRun(int cols, int rows, const char* program, const std::vector<std::string>& args,
          const std::string& colorterm = "truecolor") {
    static int serial = 0;
    dir_ = fresh_path("pane-" + std::to_string(++serial));
    std::filesystem::create_directories(dir_);
    // No display, so that the terminal is the choice without --terminal too;
    // no core files from the crashes the tests cause.
    std::string command = "unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; ulimit -c 0; ";
    // The program starts once the pane's modes at rest have been read.
    command += "while [ ! -e " + quoted(dir_ + "/go") + " ]; do sleep 0.01; done; ";
    command += "stty -a > " + quoted(dir_ + "/before") + "; ";
    command += colorterm.empty() ? "unset COLORTERM; " : "export COLORTERM=" + quoted(colorterm) + "; ";
    command += "sh -c 'echo $$ > \"$0\"; exec \"$@\"' " + quoted(dir_ + "/pid") + " " + quoted(program);
    for (const auto& a : args) command += " " + quoted(a);
    command += "; echo $? > " + quoted(dir_ + "/code.part") + "; mv " + quoted(dir_ + "/code.part") + " " +
               quoted(dir_ + "/code") + "; stty -a > " + quoted(dir_ + "/after") + "; touch " +
               quoted(dir_ + "/done") + "; exec sleep 600";
    ok_ = tmux_.start(cols, rows, command, why_);
    if (!ok_) return;
    modes_at_rest_ = tmux_.modes();
    std::ofstream(dir_ + "/go").put('\n');
  }

  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }
  const std::string& modes_at_rest() const { return modes_at_rest_; }
  Tmux& tmux() { return tmux_; }

  pid_t pid() {
    const auto end = Clock::now() + 20s;
    while (Clock::now() < end) {
      const std::string text = read_file(dir_ + "/pid");
      if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
      std::this_thread::sleep_for(5ms);
    }
    return -1;
  }
  bool running() { return !std::filesystem::exists(dir_ + "/done"); }
  // The exit code once the program and the shell's checks are done, or none
  // after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (running() && Clock::now() < end) std::this_thread::sleep_for(5ms);
    if (running()) return std::nullopt;
    return std::stoi(read_file(dir_ + "/code"));
  }
  std::string stty_before() { return read_file(dir_ + "/before"); }
  std::string stty_after() { return read_file(dir_ + "/after"); }

 private:
  Tmux tmux_;
  std::string dir_, why_, modes_at_rest_;
  bool ok_ = false;
};

// Waits until the program has drawn in its pane: the alternate screen is on.
bool wait_until_drawing(PaneRun& run) {
  const auto end = Clock::now() + 20s;
  while (Clock::now() < end) {
    if (run.tmux().modes().rfind("1 ", 0) == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// ---- The cells of capture-pane -e ----

constexpr int64_t DEFAULT_COLOUR = -1, NOT_A_HALF_BLOCK = -2;

struct ReadCell {
  int64_t top = NOT_A_HALF_BLOCK, bottom = NOT_A_HALF_BLOCK;
  bool operator==(const ReadCell&) const = default;
};

// A colour of an SGR sequence's parameters from `i` on (after 38 or 48).
int64_t sgr_colour(const std::vector<int>& p, size_t& i) {
  if (i + 1 < p.size() && p[i + 1] == 5 && i + 2 < p.size()) {
    i += 2;
    return p[i];
  }
  if (i + 1 < p.size() && p[i + 1] == 2 && i + 4 < p.size()) {
    const int64_t rgb = int64_t{p[i + 2]} << 16 | p[i + 3] << 8 | p[i + 4];
    i += 4;
    return rgb;
  }
  return NOT_A_HALF_BLOCK;
}

// Rows of cells as capture-pane -e -N prints them: upper half blocks and
// spaces with their colours.
std::vector<std::vector<ReadCell>> read_cells(const std::string& capture) {
  std::vector<std::vector<ReadCell>> rows(1);
  int64_t fg = DEFAULT_COLOUR, bg = DEFAULT_COLOUR;
  for (size_t i = 0; i < capture.size();) {
    if (capture[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else if (capture.compare(i, 2, "\x1b[") == 0) {
      const size_t end = capture.find_first_of("m", i);
      if (end == std::string::npos) break;
      std::vector<int> p{0};
      for (size_t k = i + 2; k < end; ++k) {
        if (capture[k] == ';') p.push_back(0);
        else p.back() = p.back() * 10 + (capture[k] - '0');
      }
      for (size_t k = 0; k < p.size(); ++k) {
        if (p[k] == 0) fg = bg = DEFAULT_COLOUR;
        else if (p[k] == 39) fg = DEFAULT_COLOUR;
        else if (p[k] == 49) bg = DEFAULT_COLOUR;
        else if (p[k] == 38) fg = sgr_colour(p, k);
        else if (p[k] == 48) bg = sgr_colour(p, k);
      }
      i = end + 1;
    } else if (capture.compare(i, 3, "\xe2\x96\x80") == 0) {
      rows.back().push_back({fg, bg});
      i += 3;
    } else {
      rows.back().push_back(capture[i] == ' ' ? ReadCell{bg, bg} : ReadCell{});
      ++i;
    }
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The cells the program's picture rule gives for `frame` in `cols` x `rows`.
std::vector<std::vector<ReadCell>> expected_cells(const Pixels& frame, Variant variant, ColourDepth depth, int cols,
                                                  int rows) {
  TerminalPicture picture;
  picture.resize(cols, rows);
  picture.set_palette(palette_of(variant), depth);
  std::array<uint8_t, SCREEN_BYTES> screen{};
  std::copy(frame.begin(), frame.end(), screen.begin());
  std::vector<Cell> cells;
  picture.cells_of(screen, cells);
  std::vector<std::vector<ReadCell>> out(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const Cell& cell = cells[static_cast<size_t>(r * cols + c)];
      out[static_cast<size_t>(r)].push_back({cell.top, cell.bottom});
    }
  return out;
}

// Captures until the pane shows one of the last frames presented (a capture
// may come halfway through the drawing of one). The frame's number from 1,
// or 0 when none matched; `last` is the last capture read.
size_t frame_on_screen(PaneRun& run, FrameStream& stream, Variant variant, ColourDepth depth, int cols, int rows,
                       std::vector<std::vector<ReadCell>>& last) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    last = read_cells(run.tmux().cells());
    const std::vector<Pixels> frames = stream.frames();
    const size_t oldest = frames.size() > 40 ? frames.size() - 40 : 0;
    for (size_t k = frames.size(); k-- > oldest;)
      if (expected_cells(frames[k], variant, depth, cols, rows) == last) return k + 1;
    std::this_thread::sleep_for(20ms);
  }
  return 0;
}

// ---- What the pane shows ----

struct PictureCase {
  const char* name;
  int cols, rows;
  std::optional<std::pair<int, int>> resized_to;
  const char* colorterm;
  Variant variant;
};

void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class TerminalPane : public testing::TestWithParam<PictureCase> {};

TEST_P(TerminalPane, TheCellsAreTheFramePresentedScaledByTheRule) {
  const PictureCase& c = GetParam();
  const char* program = c.variant == Variant::A ? VELMIC_A_PATH : VELMIC_B_PATH;
  const ColourDepth depth = colour_depth_for(*c.colorterm ? c.colorterm : nullptr);
  FrameStream stream("terminal-frames.fifo");
  PaneRun run(c.cols, c.rows, program, {"--terminal", "--dump", stream.path()}, c.colorterm);
  if (!run.ok()) GTEST_SKIP() << run.why();
  ASSERT_TRUE(wait_until_drawing(run));
  stream.after(10);
  std::vector<std::pair<int, int>> sizes{{c.cols, c.rows}};
  if (c.resized_to) sizes.push_back(*c.resized_to);
  for (const auto& [cols, rows] : sizes) {
    SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
    if (cols != c.cols || rows != c.rows) {
      run.tmux().resize(cols, rows);
      stream.after(5);
    }
    std::vector<std::vector<ReadCell>> last;
    const size_t frame = frame_on_screen(run, stream, c.variant, depth, cols, rows, last);
    ASSERT_GT(frame, 0u) << "no capture showed a frame presented; the last had " << last.size() << " rows of "
                         << (last.empty() ? 0 : last[0].size()) << " cells";
    std::printf("%d x %d: the pane showed frame %zu of %zu presented\n", cols, rows, frame, stream.count());
  }
  run.tmux().keys({"q"});
  EXPECT_EQ(run.wait(20s), 1);
}

const PictureCase PICTURE_CASES[] = {
    {"TrueColour80x25", 80, 25, std::nullopt, "truecolor", Variant::A},
    {"TrueColour200x60", 200, 60, std::nullopt, "truecolor", Variant::B},  // B has blue in it, A none
    {"TrueColour120x40ResizedTo90x30", 120, 40, std::pair{90, 30}, "24bit", Variant::A},
    {"Colours256In100x30ResizedTo60x40", 100, 30, std::pair{60, 40}, "", Variant::B},
};
INSTANTIATE_TEST_SUITE_P(Sizes, TerminalPane, testing::ValuesIn(PICTURE_CASES),
                         [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// ---- Keys ----

// Keys are typed through tmux in phases, one key each, ten frames apart.
// Afterwards the frames presented are explained step by step against the
// headless program: at each first difference, the step of the phase's key
// taken at that frame must account for the new frame exactly. The scan code
// each key must give is what the shared BIOS table says for its press.
TEST(TerminalPaneKeys, ArrowsAndKeypadSteerTheLightModifiersAloneDoNothing) {
  FrameStream stream("terminal-frames.fifo");
  PaneRun run(80, 25, VELMIC_A_PATH, {"--terminal", "--dump", stream.path()});
  if (!run.ok()) GTEST_SKIP() << run.why();
  ASSERT_TRUE(wait_until_drawing(run));
  stream.after(3);

  struct Phase {
    std::string name;
    std::optional<uint8_t> scan;  // what the BIOS reports for its press
    size_t from = 0, to = 0;      // the frames in which its step can show
    int steps = 0;
  };
  const std::vector<uint8_t> controls{0x4B, 0x4D, 0x48, 0x50, 0x4E, 0x4A};
  std::vector<Phase> phases;
  auto phase = [&](const std::string& name, const KeyPress& press, const std::function<void()>& type) {
    Phase p{name, bios_keystroke(press)};
    p.from = stream.count() - 1;
    type();
    p.to = stream.after(10);
    phases.push_back(p);
    return phases.size() - 1;
  };
  auto key = [&](const char* name) { return [&run, name] { run.tmux().keys({name}); }; };
  auto bytes = [&](const char* text) { return [&run, text] { run.tmux().literal(text); }; };
  const auto left = phase("Left", {0x4B, true}, key("Left"));
  phase("Right", {0x4D, true}, key("Right"));
  phase("Up", {0x48, true}, key("Up"));
  phase("Down", {0x50, true}, key("Down"));
  phase("keypad +", {0x4E}, key("KP+"));
  phase("keypad -", {0x4A}, key("KP-"));
  phase("keypad 4", {0x4B}, key("KP4"));
  phase("keypad 6", {0x4D}, key("KP6"));
  phase("keypad 8", {0x48}, key("KP8"));
  phase("keypad 2", {0x50}, key("KP2"));
  // Shift, Ctrl and Alt alone, as terminals that report them send them.
  phase("Shift alone", {}, bytes("\x1b[57441u"));
  phase("Ctrl alone", {}, bytes("\x1b[57442;5u"));
  phase("Alt alone", {}, bytes("\x1b[57443;3u"));
  // With modifiers, whatever the BIOS makes of them; last, as they may end the run.
  const bool ends_steering = [&] {
    for (const auto& [name, press] : {std::pair{"S-Left", KeyPress{0x4B, true, true}},
                                      std::pair{"C-Left", KeyPress{0x4B, true, false, true}}}) {
      const auto scan = bios_keystroke(press);
      phase(std::string(name), press, key(name));
      if (scan && std::find(controls.begin(), controls.end(), *scan) == controls.end()) return true;
    }
    return false;
  }();
  const bool ended = !run.running() || ends_steering;
  if (!ended) {
    ASSERT_TRUE(run.running()) << "a key that steers or does nothing ended the run";
    run.tmux().keys({"q"});
  }
  EXPECT_EQ(run.wait(20s), 1);

  const std::vector<Pixels> shown = stream.frames();
  std::vector<std::pair<size_t, uint8_t>> steps;
  std::vector<Pixels> expected = headless_frames(VELMIC_A_PATH, shown.size(), steps);
  ASSERT_EQ(expected.size(), shown.size());
  auto next_difference = [&](size_t from) {
    while (from < shown.size() && shown[from] == expected[from]) ++from;
    return from;
  };
  for (size_t i = next_difference(0); i < shown.size(); i = next_difference(i + 1)) {
    const auto p = std::find_if(phases.begin(), phases.end(), [&](const Phase& p) { return i >= p.from && i < p.to; });
    ASSERT_TRUE(p != phases.end() && p->scan) << "frame " << i + 1 << " changed with no steering key typed";
    steps.emplace_back(i, *p->scan);  // seen after frame i, so frame i + 1 shows it
    expected = headless_frames(VELMIC_A_PATH, shown.size(), steps);
    ASSERT_EQ(shown[i], expected[i]) << "frame " << i + 1 << " is not a step of " << p->name;
    ++p->steps;
  }
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.name);
    const bool steers = p.scan && std::find(controls.begin(), controls.end(), *p.scan) != controls.end();
    EXPECT_EQ(p.steps, steers ? 1 : 0);
  }
  // The light's marker, at the centre until then, has moved left along its row.
  const Pixels& before = shown[phases[left].from];
  const Pixels& after = shown[phases[left].to - 1];
  EXPECT_EQ(before[100 * SCREEN_W + 160], 255);
  EXPECT_NE(after[100 * SCREEN_W + 160], 255);
  EXPECT_NE(std::find(after.begin() + 100 * SCREEN_W, after.begin() + 100 * SCREEN_W + 160, 255),
            after.begin() + 100 * SCREEN_W + 160);
}

// ---- Every way out gives the terminal back ----

struct ExitCase {
  const char* name;
  std::function<void(PaneRun&, pid_t)> end;
  int signal;  // the fatal signal that ends it, 0 when the exit sequence runs
  std::vector<std::string> args = {"--terminal"};
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class TerminalExit : public testing::TestWithParam<ExitCase> {};

TEST_P(TerminalExit, LeavesTheTerminalAsItFoundItReportsOnceExitsOne) {
  const ExitCase& c = GetParam();
  PaneRun run(80, 25, VELMIC_A_PATH, c.args);
  if (!run.ok()) GTEST_SKIP() << run.why();
  const std::string at_rest = run.modes_at_rest();
  ASSERT_EQ(at_rest, PANE_AT_REST);
  const pid_t pid = run.pid();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(wait_until_drawing(run));
  EXPECT_EQ(run.tmux().modes(), "1 0 1 1") << "alternate screen, no cursor, application keys";
  std::this_thread::sleep_for(300ms);
  c.end(run, pid);
  const auto code = run.wait(20s);
  ASSERT_TRUE(code) << "still running";
  EXPECT_EQ(run.stty_after(), run.stty_before());
  EXPECT_EQ(run.tmux().modes(), at_rest);
  const std::string text = run.tmux().text();
  if (c.signal == 0) {
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(count_of(text, "klatek/sek"), 1) << text;
    std::smatch m;
    std::string trimmed = text;
    trimmed.erase(0, trimmed.find_first_not_of("\n "));
    trimmed.erase(trimmed.find_last_not_of("\n ") + 1);
    EXPECT_TRUE(std::regex_match(trimmed, REPORT_LINE)) << "the pane shows more than the report:\n" << text;
  } else {
    // A sanitizer's own handler may report the signal and end the process its own way.
    if (!SANITIZED) {
      EXPECT_EQ(*code, 128 + c.signal);
    }
    EXPECT_NE(*code, 0);
    EXPECT_NE(*code, 1);
    EXPECT_EQ(count_of(text, "klatek/sek"), 0) << text;
  }
}

std::function<void(PaneRun&, pid_t)> typed(std::vector<std::string> keys) {
  return [keys](PaneRun& run, pid_t) { run.tmux().keys(keys); };
}
std::function<void(PaneRun&, pid_t)> sent(int number) {
  return [number](PaneRun&, pid_t pid) { kill(pid, number); };
}

const ExitCase EXIT_CASES[] = {
    {"KeyQ", typed({"q"}), 0},
    {"KeyQWithoutDisplayOrFlag", typed({"q"}), 0, {}},  // the terminal is chosen by itself
    {"EscAlone", typed({"Escape"}), 0},
    {"Enter", typed({"Enter"}), 0},
    {"CtrlC", typed({"C-c"}), 0},   // a key like any other in raw mode
    {"CtrlZ", typed({"C-z"}), 0},
    {"F1", typed({"F1"}), 0},
    {"Sigint", sent(SIGINT), 0},
    {"Sigterm", sent(SIGTERM), 0},
    {"Sighup", sent(SIGHUP), 0},
    {"Sigsegv", sent(SIGSEGV), SIGSEGV},
    {"Sigabrt", sent(SIGABRT), SIGABRT},
    {"Sigquit", sent(SIGQUIT), SIGQUIT},
};
INSTANTIATE_TEST_SUITE_P(Paths, TerminalExit, testing::ValuesIn(EXIT_CASES),
                         [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

// ---- A pseudo-terminal of the test's own ----

// The program on a pseudo-terminal whose other side this test holds: it
// reads what the program draws, as slowly as it likes, and can hang up.
class PtyRun {
 public:
  // `controlling`: the terminal is the program's controlling terminal, so
  // that a hang-up also sends it SIGHUP.
  PtyRun(const char* program, const std::vector<std::string>& args, int cols, int rows, bool controlling) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slave = ptsname(master_);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int flags = O_RDWR | (controlling ? 0 : O_NOCTTY);
    posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), flags, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attr;
    test::init_unblocked_attributes(attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"COLORTERM=truecolor", "TERM=xterm-256color"};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("COLORTERM=", 0) != 0 && std::string(*e).rfind("TERM=", 0) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, program, &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  ~PtyRun() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    hang_up();
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  pid_t pid() const { return pid_; }
  // Reads at most `max` bytes of what the program wrote, waiting up to `wait`.
  size_t read_some(size_t max, std::chrono::milliseconds wait = 0ms) {
    pollfd p{master_, POLLIN, 0};
    if (master_ < 0 || poll(&p, 1, static_cast<int>(wait.count())) <= 0) return 0;
    std::string buffer(max, '\0');
    const ssize_t n = read(master_, buffer.data(), max);
    if (n <= 0) return 0;
    out_.append(buffer, 0, static_cast<size_t>(n));
    return static_cast<size_t>(n);
  }
  void type(const std::string& bytes) { [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size()); }
  void hang_up() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  // Reads everything until the program ends; its exit code, or none after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = status;
        while (read_some(1 << 16) > 0) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (read_some(1 << 16, 5ms) == 0) std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
  }
  const std::string& out() const { return out_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string out_;
};

// A slow link: the terminal takes 32 kB a second, far less than full frames
// at 70 Hz. The program drops frames from the output and keeps its pace.
TEST(TerminalSlowOutput, TheRateStaysNear70AndMemoryFlat) {
  PtyRun run(VELMIC_A_PATH, {"--terminal"}, 120, 40, true);
  ASSERT_GT(run.pid(), 0);
  const auto start = Clock::now();
  long rss_early = -1, rss_late = -1;
  size_t bytes = 0;
  while (Clock::now() - start < 6s) {
    bytes += run.read_some(1024);
    std::this_thread::sleep_for(32ms);
    if (rss_early < 0 && Clock::now() - start > 1500ms) rss_early = rss_kb_of(run.pid());
  }
  rss_late = rss_kb_of(run.pid());
  run.type("q");
  const auto code = run.wait(60s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 1);
  // In a terminal the report's line is ended (the tty makes CR LF of it).
  const std::string& out = run.out();
  ASSERT_TRUE(out.ends_with("\r\n"));
  const size_t report = out.rfind("\r\n", out.size() - 3);
  ASSERT_NE(report, std::string::npos);
  const std::string line = out.substr(report + 2, out.size() - 2 - (report + 2));
  ASSERT_TRUE(std::regex_match(line, REPORT_LINE)) << line;
  const double rate = std::stod(line);
  std::printf("read %zu bytes in 6 s; rate %.2f; resident %ld kB at 1.5 s, %ld kB at 6 s\n", bytes, rate, rss_early,
              rss_late);
  RecordProperty("rate", std::to_string(rate));
  if (OPTIMISED) {
    EXPECT_GT(rate, 65.0);
  }
  EXPECT_LT(rate, 72.0);
  EXPECT_LT(rss_late - rss_early, 1024) << "memory grew";
  // The terminal was given back before the report.
  EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos);
  EXPECT_LT(out.rfind("\x1b[?1049l"), report);
}

// A terminal that goes away: the program sees end of input (and SIGHUP when
// it was its controlling terminal) and ends like with the exit key.
TEST(TerminalHangUp, EndsThroughTheExitSequence) {
  for (const bool controlling : {true, false}) {
    SCOPED_TRACE(controlling ? "controlling terminal" : "not the controlling terminal");
    PtyRun run(VELMIC_A_PATH, {"--terminal"}, 80, 25, controlling);
    ASSERT_GT(run.pid(), 0);
    const auto start = Clock::now();
    while (Clock::now() - start < 500ms) run.read_some(1 << 16, 10ms);
    run.hang_up();
    const auto hung_up = Clock::now();
    const auto code = run.wait(20s);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 1);
    EXPECT_LT(Clock::now() - hung_up, 3s);
  }
}

// ---- CPU ----

TEST(TerminalCpu, AtMostATenthOfACoreAt70Hz) {
  for (const auto& [cols, rows] : {std::pair{80, 25}, std::pair{200, 60}}) {
    SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
    PaneRun run(cols, rows, VELMIC_A_PATH, {"--terminal"});
    if (!run.ok()) GTEST_SKIP() << run.why();
    const pid_t pid = run.pid();
    ASSERT_TRUE(wait_until_drawing(run));
    std::this_thread::sleep_for(500ms);
    const int64_t cpu_start = cpu_ns_of(pid);
    const auto wall_start = Clock::now();
    std::this_thread::sleep_for(3s);
    const int64_t cpu = cpu_ns_of(pid) - cpu_start;
    const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count() * 1e9;
    const double share = 100.0 * static_cast<double>(cpu) / wall;
    run.tmux().keys({"q"});
    ASSERT_EQ(run.wait(20s), 1);
    const std::string text = run.tmux().text();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, REPORT_LINE)) << text;
    const double rate = std::stod(m.str());
    std::printf("%d x %d: %.1f%% of a core, %.2f frames a second\n", cols, rows, share, rate);
    RecordProperty("cpu_percent_" + std::to_string(cols) + "x" + std::to_string(rows), std::to_string(share));
    if (OPTIMISED) {
      EXPECT_LE(share, 10.0);
      EXPECT_GT(rate, 65.0);
    }
    EXPECT_LT(rate, 72.5);  // a run of 3.5 s counts about 64 ticks: one more or less is 1.6%
  }
}

}  // namespace
}  // namespace velmic
