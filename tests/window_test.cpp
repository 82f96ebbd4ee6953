// The window backend from outside: the program runs on a virtual X server of
// the test's own; what the server shows is compared with the frames the
// program presented (its --dump, read through a FIFO while it runs), and keys
// and the close button reach it through that server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "machine/host/retrace_timer.h"
#include "frame_stream.h"
#include "run_process.h"
#include "virtual_display.h"
#include "velmic.h"

// Last: Xlib's macros (None, Status, True...) would clash with the rest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace velmic {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Pixels = std::vector<uint8_t>;
using test::fresh_path;
using test::init_unblocked_attributes;
using test::read_file;
using test::VirtualDisplay;
using test::find_in_path;
using test::FrameStream;

const std::regex REPORT("\r\n[0-9]{3}\\.[0-9]{2} klatek/sek");

// The rate in a report, in frames per second.
double reported_rate(const std::string& out) { return std::stod(out.substr(2, 6)); }

// A child process with its own environment; its output goes to files.
class Child {
 public:
  Child(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env)
      : out_path_(fresh_path("child.out")), err_path_(fresh_path("child.err")) {
    std::vector<std::string> strings{path};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = env;
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attr;
    init_unblocked_attributes(attr);
    if (posix_spawn(&pid_, path.c_str(), &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  ~Child() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    poll_exit();
    return pid_ > 0 && !status_;
  }
  // The exit code (128 + signal when killed by one), or nothing when it is
  // still running after `timeout`; then it is killed.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (running() && Clock::now() < end) std::this_thread::sleep_for(5ms);
    if (!running() && status_) return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = status;
    }
    return std::nullopt;
  }
  std::string out() const { return read_file(out_path_); }
  std::string err() const { return read_file(err_path_); }

 private:
  void poll_exit() {
    int status = 0;
    if (pid_ > 0 && !status_ && waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  }

  std::string out_path_, err_path_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// What the X server shows in a window: 0xRRGGBB per pixel, row by row.
struct Capture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

// A connection to the virtual server for reading windows and sending them
// window-manager messages.
class XClient {
 public:
  explicit XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    // Windows come and go under our feet; a request on a gone one is no error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XClient() {
    if (display_) XCloseDisplay(display_);
  }
  bool connected() const { return display_ != nullptr; }

  // The viewable top-level window of process `pid`, once it is there.
  std::optional<Window> wait_for_window(pid_t pid, std::chrono::milliseconds timeout = 20s) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (auto w = window_of(pid)) return w;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  bool viewable(Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
  }
  std::pair<int, int> size(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, w, &a);
    return {a.width, a.height};
  }
  Capture capture(Window w) {
    Capture c;
    std::tie(c.width, c.height) = size(w);
    XImage* image = XGetImage(display_, w, 0, 0, c.width, c.height, AllPlanes, ZPixmap);
    if (!image) return {};
    c.rgb.resize(static_cast<size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) c.rgb[static_cast<size_t>(y) * c.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return c;
  }
  void focus(Window w) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  void resize(Window w, int width, int height) {
    XResizeWindow(display_, w, width, height);
    XSync(display_, False);
  }
  // True once a window manager runs (EWMH's check window is set).
  bool wait_for_window_manager(std::chrono::milliseconds timeout = 20s) {
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, left = 0;
      unsigned char* data = nullptr;
      const bool set = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &left, &data) == Success && data && items == 1;
      if (data) XFree(data);
      if (set) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // The window's title (EWMH's _NET_WM_NAME), "" if none.
  std::string title_of(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(display_, "UTF8_STRING", False), &type, &format, &items, &left,
                           &data) == Success && data)
      title.assign(reinterpret_cast<const char*>(data), items);
    if (data) XFree(data);
    return title;
  }
  // The viewable top-level window whose title begins with `name`.
  std::optional<Window> wait_for_window_named(const std::string& name, std::chrono::milliseconds timeout = 20s) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      std::optional<Window> found;
      if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
          if (title_of(children[i]).rfind(name, 0) == 0 && viewable(children[i])) found = children[i];
        }
      }
      if (children) XFree(children);
      if (found) return found;
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  void maximise(Window w) { set_maximised(w, true); }
  void unmaximise(Window w) { set_maximised(w, false); }
  // What a window manager sends when the close button is pressed.
  void send_close(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XSync(display_, False);
  }

 private:
  // The request of EWMH that a pager or a title bar's button makes.
  void set_maximised(Window w, bool on) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;  // add, remove
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = static_cast<long>(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 1;  // from an application
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display_, False);
  }

  // Searched through the whole tree: a window manager puts each top-level
  // window into a frame of its own.
  std::optional<Window> window_of(pid_t pid) { return window_of(pid, DefaultRootWindow(display_)); }
  std::optional<Window> window_of(pid_t pid, Window parent_window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, parent_window, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      if (belongs_to(children[i], pid) && viewable(children[i])) found = children[i];
      else found = window_of(pid, children[i]);
    }
    if (children) XFree(children);
    return found;
  }
  bool belongs_to(Window w, pid_t pid) {
    const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const bool ours = XGetWindowProperty(display_, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                         &left, &data) == Success &&
                      data && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
    if (data) XFree(data);
    return ours;
  }

  Display* display_;
};

// 0xRRGGBB of every palette entry, 6-bit levels rounded to 8 bits.
std::array<uint32_t, 256> colours_of(Variant variant) {
  const auto& pal = palette_of(variant);
  std::array<uint32_t, 256> rgb{};
  auto level = [&](size_t i) { return static_cast<uint32_t>(std::lround(pal[i] * 255.0 / 63.0)); };
  for (size_t i = 0; i < 256; ++i) rgb[i] = level(3 * i) << 16 | level(3 * i + 1) << 8 | level(3 * i + 2);
  return rgb;
}

struct Rect {
  int x, y, w, h;
};

// The first pixel where `c` differs from `frame` shown in `picture` (the
// rest black), each pixel showing the screen pixel under its centre; or
// nothing when they agree everywhere.
std::optional<std::string> difference(const Capture& c, const Pixels& frame, const Rect& picture,
                                      const std::array<uint32_t, 256>& colours) {
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const bool inside = x >= picture.x && x < picture.x + picture.w && y >= picture.y && y < picture.y + picture.h;
      uint32_t want = 0;
      if (inside) {
        const int sx = (2 * (x - picture.x) + 1) * SCREEN_W / (2 * picture.w);
        const int sy = (2 * (y - picture.y) + 1) * SCREEN_H / (2 * picture.h);
        want = colours[frame[static_cast<size_t>(sy) * SCREEN_W + sx]];
      }
      const uint32_t got = c.rgb[static_cast<size_t>(y) * c.width + x];
      if (got != want) {
        std::ostringstream s;
        s << "at (" << x << ", " << y << ") shows " << std::hex << got << ", expected " << want;
        return s.str();
      }
    }
  }
  return std::nullopt;
}

// The frames of the headless program given `keys` (frame, scan code), up to
// frame `count`.
std::vector<Pixels> headless_frames(size_t count, const std::vector<std::pair<size_t, uint8_t>>& keys) {
  const std::string dump = test::temp_path("headless.raw");
  std::vector<std::string> args{"--headless", "--frames", std::to_string(count), "--dump", dump};
  if (!keys.empty()) {
    std::string list;
    for (const auto& [frame, scan] : keys) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%s%zu:%02X", list.empty() ? "" : ",", frame, scan);
      list += entry;
    }
    args.insert(args.end(), {"--keys", list});
  }
  if (test::run_process(VELMIC_A_PATH, args).exit_code != 1) return {};
  std::ifstream in(dump, std::ios::binary);
  std::vector<Pixels> frames;
  for (Pixels frame(SCREEN_BYTES); in.read(reinterpret_cast<char*>(frame.data()), SCREEN_BYTES);)
    frames.push_back(frame);
  return frames;
}

// Mesa's software OpenGL, once it has drawn, and SDL's Wayland driver keep
// memory that the leak checker of a sanitizer build cannot tell from ours:
// for those runs it is off.
std::string without_leak_check() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0";
}

class WindowRun : public ::testing::Test {
 public:
  void SetUp() override {
    std::string why;
    if (!display_.start(why, screen_)) GTEST_SKIP() << "no virtual X server: " << why;
    xdotool_ = find_in_path("xdotool");
    ASSERT_FALSE(xdotool_.empty()) << "xdotool is needed to type keys";
  }

  // The environment of the program: this one's, on the virtual display.
  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env;
    std::vector<std::string> replaced{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_RENDER_DRIVER="};
    for (const std::string& var : extra) replaced.push_back(var.substr(0, var.find('=') + 1));
    auto inherited = [&](const std::string& var) {
      for (const std::string& name : replaced)
        if (var.rfind(name, 0) == 0) return false;
      return true;
    };
    for (char** e = environ; *e; ++e)
      if (inherited(*e)) env.push_back(*e);
    env.push_back("DISPLAY=" + display_.name());
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // xdotool, on the virtual display.
  void type(const std::vector<std::string>& args) {
    setenv("DISPLAY", display_.name().c_str(), 1);
    const auto r = test::run_process(xdotool_, args, 20000);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  std::string screen_ = "1280x1024x24";  // the virtual server's screen
  VirtualDisplay display_;
  std::string xdotool_;
};

// The newest frames presented, from the last backwards, until one is what
// `shown` shows at `picture`: nothing when one is, else how the last differs.
std::optional<std::string> no_presented_frame_in(const Capture& shown, FrameStream& stream, size_t presented,
                                                 const Rect& picture, const std::array<uint32_t, 256>& colours) {
  std::optional<std::string> nearest = "no frame";
  for (size_t i = presented; i-- > 0 && nearest;) {
    auto d = difference(shown, stream.frame(i), picture, colours);
    if (!d || i + 1 == presented) nearest = d;
  }
  return nearest;
}

// Where the program puts the picture in a window of that size, worked out
// here on its own.
Rect picture_in(int width, int height) {
  if (width * 3 > height * 4) {
    const int w = (2 * height * 4 + 3) / 6;
    return {(width - w) / 2, 0, w, height};
  }
  const int h = (2 * width * 3 + 4) / 8;
  return {0, (height - h) / 2, width, h};
}

TEST_F(WindowRun, ShowsThePresentedFramesScaledTo4By3AndLetterboxed) {
  struct Step {
    std::optional<std::pair<int, int>> resize;  // the window's new size, if any
    int width, height;                           // the window
    Rect picture;                                // where the picture must be
  };
  struct Run {
    const char* what;
    const char* program;
    Variant variant;
    std::vector<std::string> env;
    std::vector<Step> steps;
  };
  // Sizes where no pixel centre falls on the edge between two screen pixels,
  // so that any correct nearest-neighbour sampler gives the same picture.
  const Step start{{}, 960, 720, {0, 0, 960, 720}};
  const Step wide{std::pair{800, 480}, 800, 480, {80, 0, 640, 480}};
  const Step tall{std::pair{640, 600}, 640, 600, {0, 60, 640, 480}};
  const std::string mesa_leaks = without_leak_check();
  const Run runs[] = {
      {"variant A", VELMIC_A_PATH, Variant::A, {}, {start, wide, tall}},
      {"variant B", VELMIC_B_PATH, Variant::B, {}, {start, tall}},
      {"OpenGL renderer", VELMIC_A_PATH, Variant::A, {"SDL_RENDER_DRIVER=opengl", mesa_leaks}, {start, wide}},
      {"SDL's software renderer", VELMIC_A_PATH, Variant::A, {"SDL_RENDER_DRIVER=software", mesa_leaks}, {start, tall}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    FrameStream stream;
    Child program(run.program, {"--dump", stream.path()}, environment(run.env));
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    const auto window = x.wait_for_window(program.pid());
    ASSERT_TRUE(window) << program.err();
    x.focus(*window);
    const auto colours = colours_of(run.variant);
    for (const Step& step : run.steps) {
      if (step.resize) x.resize(*window, step.resize->first, step.resize->second);
      for (int i = 0; i < 500 && x.size(*window) != std::pair{step.width, step.height}; ++i)
        std::this_thread::sleep_for(10ms);
      ASSERT_EQ(x.size(*window), (std::pair{step.width, step.height}));
      stream.after(5);  // drawn at the new size
      const Capture shown = x.capture(*window);
      const size_t presented = stream.after(2);  // the frame shown has reached the stream
      ASSERT_EQ(shown.width, step.width);
      ASSERT_EQ(shown.height, step.height);
      const auto nearest = no_presented_frame_in(shown, stream, presented, step.picture, colours);
      EXPECT_FALSE(nearest) << step.width << "x" << step.height << ": no presented frame matches; the last "
                            << *nearest;
    }
    type({"key", "Escape"});
    EXPECT_EQ(program.wait(20s), 1) << program.err();
  }
}

// The keys are typed through the X server in phases, one kind of key each.
// Afterwards the frames the window presented are explained step by step: at
// each first difference from the headless program's frames, the step of the
// phase's key, taken at that frame, must account for the new frame exactly.
TEST_F(WindowRun, ArrowsKeypadAndTypematicSteerTheLightModifiersDoNot) {
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--dump", stream.path()}, environment());
  XClient x(display_.name());
  ASSERT_TRUE(x.connected());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  x.focus(*window);
  stream.after(3);

  struct Phase {
    std::string keys;
    std::optional<uint8_t> scan;  // the step its keys take; none for keys that type nothing
    int presses = 0;
    size_t from = 0, to = 0;      // the frames in which its steps can show
    int steps = 0;
  };
  std::vector<Phase> phases;
  auto phase = [&](const std::vector<std::string>& keys, std::optional<uint8_t> scan, int hold_ms = 0) {
    Phase p{keys.front(), scan, static_cast<int>(keys.size())};
    p.from = stream.count() - 1;
    if (hold_ms > 0) {
      type({"keydown", keys.front()});
      std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
      type({"keyup", keys.front()});
      p.keys += " held";
    } else {
      std::vector<std::string> args{"key", "--delay", "80"};
      args.insert(args.end(), keys.begin(), keys.end());
      type(args);
      if (keys.size() > 1) p.keys += " x" + std::to_string(keys.size());
    }
    p.to = stream.after(10);
    phases.push_back(p);
    return phases.size() - 1;
  };
  const auto left = phase(std::vector<std::string>(4, "Left"), 0x4B);
  phase(std::vector<std::string>(6, "KP_Add"), 0x4E);
  phase(std::vector<std::string>(6, "KP_Subtract"), 0x4A);
  phase({"Right"}, 0x4D);
  phase({"Up"}, 0x48);
  phase({"Down"}, 0x50);
  for (int num_lock = 0; num_lock < 2; ++num_lock) {  // off, then on: the keypad's 4 6 8 2 are arrows
    phase({"KP_Left"}, 0x4B);
    phase({"KP_Right"}, 0x4D);
    phase({"KP_Up"}, 0x48);
    phase({"KP_Down"}, 0x50);
    phase({"Num_Lock"}, std::nullopt);
  }
  const auto held = phase({"Left"}, 0x4B, 1500);  // typematic repeats are keystrokes
  phase({"Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R", "Super_L", "Caps_Lock", "Caps_Lock"},
        std::nullopt);
  // Keystrokes that only the enhanced keyboard has: the BIOS check passes none of them on.
  phase({"ctrl+Up", "alt+Down", "alt+Left", "ctrl+KP_Add", "F11", "shift+F12"}, std::nullopt);
  ASSERT_TRUE(program.running()) << "a modifier, a lock key or an enhanced-only keystroke ended the run";
  stream.after(20);
  ASSERT_TRUE(program.running());

  type({"key", "Escape"});
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), REPORT)) << program.out();
  EXPECT_EQ(program.err(), "");

  const std::vector<Pixels> shown = stream.frames();
  std::vector<std::pair<size_t, uint8_t>> steps;
  std::vector<Pixels> expected = headless_frames(shown.size(), steps);
  ASSERT_EQ(expected.size(), shown.size());
  auto next_difference = [&](size_t from) {
    while (from < shown.size() && shown[from] == expected[from]) ++from;
    return from;
  };
  for (size_t i = next_difference(0); i < shown.size(); i = next_difference(i + 1)) {
    const auto p = std::find_if(phases.begin(), phases.end(), [&](const Phase& p) { return i >= p.from && i < p.to; });
    std::string when;
    for (const Phase& q : phases) when += " " + q.keys + " " + std::to_string(q.from + 1) + "-" + std::to_string(q.to) + ",";
    ASSERT_TRUE(p != phases.end() && p->scan) << "frame " << i + 1 << " changed with no control key typed;" << when;
    steps.emplace_back(i, *p->scan);  // seen after frame i, so frame i + 1 shows it
    expected = headless_frames(shown.size(), steps);
    ASSERT_EQ(shown[i], expected[i]) << "frame " << i + 1 << " is not a step of " << p->keys;
    ++p->steps;
  }
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.keys);
    if (&p == &phases[held]) {
      EXPECT_GE(p.steps, 6) << "a held key did not repeat";
    } else if (p.scan) {
      // One step per press at most: two presses within one frame take one.
      EXPECT_GE(p.steps, 1);
      EXPECT_LE(p.steps, p.presses);
    }
  }

  // The light's marker, at the centre until then, has moved left along its row.
  const Pixels& before = shown[phases[left].from];
  const Pixels& after = shown[phases[left].to - 1];
  EXPECT_EQ(before[100 * SCREEN_W + 160], 255);
  EXPECT_NE(after[100 * SCREEN_W + 160], 255);
  EXPECT_NE(std::find(after.begin() + 100 * SCREEN_W, after.begin() + 100 * SCREEN_W + 160, 255),
            after.begin() + 100 * SCREEN_W + 160);
}

// A session steered in the window and saved with --save-keys gives, replayed
// headless from that file, the very frames the window showed: typed keys,
// typematic repeats, keys that pass nothing (Ctrl+Up), and the close button
// that ended it, in the frame it came.
TEST_F(WindowRun, SavedSessionReplaysHeadlessToTheSameFrames) {
  const std::string saved = fresh_path("session.keys"), shown = fresh_path("window.raw"),
                    again = fresh_path("replay.raw");
  Child program(VELMIC_A_PATH, {"--save-keys", saved, "--dump", shown}, environment());
  XClient x(display_.name());
  ASSERT_TRUE(x.connected());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  x.focus(*window);
  std::this_thread::sleep_for(300ms);
  type({"key", "--delay", "60", "Left", "Left", "Left", "KP_Add", "KP_Add", "KP_Add", "KP_Subtract", "Up"});
  type({"keydown", "Right"});
  std::this_thread::sleep_for(900ms);
  type({"keyup", "Right"});
  type({"key", "--delay", "60", "ctrl+Up", "KP_Down", "KP_Add", "Down"});
  std::this_thread::sleep_for(200ms);
  x.send_close(*window);
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_EQ(program.err(), "");

  const std::string keys = read_file(saved);
  EXPECT_EQ(keys.rfind("# velmic-a: ", 0), 0u) << keys;
  auto lines_of = [&](const char* code) {
    size_t n = 0;
    for (size_t at = keys.find(code); at != std::string::npos; at = keys.find(code, at + 1)) ++n;
    return n;
  };
  EXPECT_GE(lines_of(":4D\n"), 6u) << "Right held repeats:\n" << keys;
  EXPECT_EQ(lines_of(":48\n"), 1u) << "Up once; nothing passed on for Ctrl+Up:\n" << keys;
  EXPECT_EQ(lines_of(":4E\n"), 4u) << keys;
  EXPECT_NE(keys.find("# ended from outside\n"), std::string::npos) << keys;

  const auto r = test::run_process(VELMIC_A_PATH, {"--headless", "--keys", "@" + saved, "--dump", again});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string window_frames = read_file(shown), replay_frames = read_file(again);
  EXPECT_GT(window_frames.size(), 60u * SCREEN_BYTES);
  EXPECT_EQ(replay_frames.size(), window_frames.size());
  EXPECT_TRUE(replay_frames == window_frames) << "the replay shows other frames";
}

TEST_F(WindowRun, EveryWayOutRunsTheExitSequence) {
  using End = std::function<void(WindowRun&, XClient&, Window, Child&)>;
  auto key = [](const char* name) -> End { return [name](WindowRun& t, XClient&, Window, Child&) { t.type({"key", name}); }; };
  struct Case {
    const char* what;
    End end;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"Esc", key("Escape"), {}},
      {"Enter", key("Return"), {}},
      {"a letter", key("q"), {}},
      {"a key the PC keyboard lacks", key("XF86AudioPlay"), {}},
      {"Ctrl+Left, 73h to the program", key("ctrl+Left"), {}},
      {"the close button", [](WindowRun&, XClient& x, Window w, Child&) { x.send_close(w); }, {}},
      {"SIGINT", [](WindowRun&, XClient&, Window, Child& p) { kill(p.pid(), SIGINT); }, {}},
      {"SIGTERM", [](WindowRun&, XClient&, Window, Child& p) { kill(p.pid(), SIGTERM); }, {}},
      {"Esc, full screen", key("Escape"), {"--fullscreen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameStream stream;
    std::vector<std::string> args{"--dump", stream.path()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child program(VELMIC_A_PATH, args, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    const auto window = x.wait_for_window(program.pid());
    ASSERT_TRUE(window) << program.err();
    x.focus(*window);
    stream.after(5);
    c.end(*this, x, *window, program);
    EXPECT_EQ(program.wait(20s), 1) << program.err();
    EXPECT_TRUE(std::regex_match(program.out(), REPORT)) << program.out();
    EXPECT_EQ(program.err(), "");
  }
}

// Under a real window manager (Debian's openbox) on a screen of 1600 x 1000:
// the window is in a frame of the manager's, which decides its size.
class WindowManagerRun : public WindowRun {
 public:
  WindowManagerRun() { screen_ = "1600x1000x24"; }
  void SetUp() override {
    WindowRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string openbox = find_in_path("openbox");
    ASSERT_FALSE(openbox.empty()) << "openbox is needed for the window manager tests";
    manager_.emplace(openbox, std::vector<std::string>{"--sm-disable"}, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    ASSERT_TRUE(x.wait_for_window_manager()) << "openbox did not start: " << manager_->err();
  }

  // Waits until `window` is `width` x `height`; its size then.
  static std::pair<int, int> settled_size(XClient& x, Window window, std::pair<int, int> size) {
    for (int i = 0; i < 500 && x.size(window) != size; ++i) std::this_thread::sleep_for(10ms);
    return x.size(window);
  }

  std::optional<Child> manager_;
};

TEST_F(WindowManagerRun, FullScreenFillsTheScreenPillarboxedAt4By3) {
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--fullscreen", "--dump", stream.path()}, environment());
  XClient x(display_.name());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  ASSERT_EQ(settled_size(x, *window, {1600, 1000}), (std::pair{1600, 1000}));
  stream.after(5);  // drawn at the new size
  const Capture shown = x.capture(*window);
  const size_t presented = stream.after(2);
  const Rect picture{133, 0, 1333, 1000};  // black bars of 133 and 134 pixels
  const auto nearest = no_presented_frame_in(shown, stream, presented, picture, colours_of(Variant::A));
  EXPECT_FALSE(nearest) << "no presented frame matches; the last " << *nearest;
  x.focus(*window);
  type({"key", "Escape"});
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), REPORT)) << program.out();
}

// The window's size as asked; F11 and Alt+Enter switch full screen on and
// off, back to that size; the demo never sees those keys: its frames are
// those of a run without keys.
TEST_F(WindowManagerRun, F11AndAltEnterSwitchFullScreenTheDemoGoesOn) {
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--window-size", "800x600", "--dump", stream.path()}, environment());
  XClient x(display_.name());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  ASSERT_EQ(settled_size(x, *window, {800, 600}), (std::pair{800, 600}));
  x.focus(*window);
  struct Step {
    const char* keys;  // as xdotool names them
    std::pair<int, int> size;
  };
  const Step steps[] = {
      {"F11", {1600, 1000}}, {"F11", {800, 600}}, {"alt+Return", {1600, 1000}}, {"alt+KP_Enter", {800, 600}},
      {"shift+F11", {1600, 1000}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    type({"key", step.keys});
    ASSERT_EQ(settled_size(x, *window, step.size), step.size);
    stream.after(3);
  }
  EXPECT_TRUE(program.running()) << "a key that switches full screen ended the demo";
  type({"key", "Escape"});
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), REPORT)) << program.out();
  const std::vector<Pixels> shown = stream.frames();
  const std::vector<Pixels> unsteered = headless_frames(shown.size(), {});
  ASSERT_EQ(unsteered.size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) ASSERT_TRUE(shown[i] == unsteered[i]) << "frame " << i + 1 << " differs";
}

TEST_F(WindowManagerRun, ResizedByTheWindowManagerThePictureFollows) {
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--dump", stream.path()}, environment());
  XClient x(display_.name());
  const auto window = x.wait_for_window(program.pid());
  ASSERT_TRUE(window) << program.err();
  ASSERT_EQ(settled_size(x, *window, {960, 720}), (std::pair{960, 720}));
  struct Step {
    const char* what;
    std::function<void()> resize;
    std::optional<std::pair<int, int>> size;  // the size it must get; none when the manager decides
  };
  const Step steps[] = {
      {"asked for 800 x 480", [&] { x.resize(*window, 800, 480); }, std::pair{800, 480}},
      {"maximised", [&] { x.maximise(*window); }, std::nullopt},
      {"asked for 640 x 600", [&] { x.unmaximise(*window); x.resize(*window, 640, 600); }, std::pair{640, 600}},
  };
  std::pair<int, int> size = x.size(*window);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.resize();
    if (step.size) {
      size = settled_size(x, *window, *step.size);
      ASSERT_EQ(size, *step.size);
    } else {
      for (int i = 0; i < 500 && x.size(*window) == size; ++i) std::this_thread::sleep_for(10ms);
      std::this_thread::sleep_for(200ms);  // the manager's last word
      size = x.size(*window);
      EXPECT_GT(size.first, 1200) << "not maximised";
    }
    std::printf("%s: %d x %d\n", step.what, size.first, size.second);
    stream.after(5);
    const Capture shown = x.capture(*window);
    const size_t presented = stream.after(2);
    ASSERT_EQ((std::pair{shown.width, shown.height}), size);
    const auto nearest =
        no_presented_frame_in(shown, stream, presented, picture_in(size.first, size.second), colours_of(Variant::A));
    EXPECT_FALSE(nearest) << size.first << "x" << size.second << ": no presented frame matches; the last "
                          << *nearest;
  }
  x.send_close(*window);
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), REPORT)) << program.out();
}

// A Wayland desktop (Weston, shown in a window of the virtual X server) whose
// output is 2240 x 1680 pixels, at a scale factor of 1 and of 2 (high DPI:
// 1120 x 840 in size). The program runs full screen on it through SDL's
// Wayland driver, with Mesa's software OpenGL as the only renderer; each of
// the 2240 x 1680 pixels must show the screen pixel under its centre: at a
// scale of 2 too the picture is drawn at the real pixel size, not at the
// size and enlarged. (7 pixels a column and 8.4 a row: no pixel centre on an
// edge, and a picture of half the size enlarged twice could not give that.)
class WaylandRun : public WindowRun, public ::testing::WithParamInterface<int> {
 public:
  WaylandRun() { screen_ = "2400x1800x24"; }
  void SetUp() override {
    WindowRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string weston = find_in_path("weston");
    ASSERT_FALSE(weston.empty()) << "weston is needed for the Wayland tests";
    runtime_dir_ = fresh_path("wayland");
    ASSERT_TRUE(std::filesystem::create_directory(runtime_dir_));
    std::filesystem::permissions(runtime_dir_, std::filesystem::perms::owner_all);
    // No fades: the picture is on the output as soon as it is presented.
    const std::string config = runtime_dir_ + "/weston.ini";
    std::ofstream(config) << "[shell]\nanimation=none\nstartup-animation=none\nclose-animation=none\n"
                             "focus-animation=none\npanel-position=none\n";
    const int scale = GetParam();
    compositor_.emplace(weston,
                        std::vector<std::string>{"--backend=x11-backend.so", "--width=" + std::to_string(2240 / scale),
                                                 "--height=" + std::to_string(1680 / scale),
                                                 "--scale=" + std::to_string(scale), "--use-pixman",
                                                 "--config=" + config, "--socket=" + SOCKET},
                        environment({"XDG_RUNTIME_DIR=" + runtime_dir_}));
    const auto end = Clock::now() + 20s;
    while (Clock::now() < end && !std::filesystem::exists(runtime_dir_ + "/" + SOCKET))
      std::this_thread::sleep_for(20ms);
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    output_ = x.wait_for_window_named("Weston Compositor");
    ASSERT_TRUE(output_ && std::filesystem::exists(runtime_dir_ + "/" + SOCKET))
        << "weston did not start: " << compositor_->err();
  }

  // The program's environment: Wayland only.
  std::vector<std::string> wayland_environment() const {
    std::vector<std::string> env = environment({"WAYLAND_DISPLAY=" + SOCKET, "XDG_RUNTIME_DIR=" + runtime_dir_,
                                                "SDL_VIDEODRIVER=wayland", without_leak_check()});
    std::erase_if(env, [](const std::string& var) { return var.rfind("DISPLAY=", 0) == 0; });
    return env;
  }

  inline static const std::string SOCKET = "velmic-wayland";
  std::string runtime_dir_;
  std::optional<Child> compositor_;
  std::optional<Window> output_;  // the compositor's window on the X server
};

TEST_P(WaylandRun, FullScreenAtTheRealPixelSize) {
  FrameStream stream;
  Child program(VELMIC_A_PATH, {"--fullscreen", "--dump", stream.path()}, wayland_environment());
  XClient x(display_.name());
  ASSERT_EQ(x.size(*output_), (std::pair{2240, 1680}));
  ASSERT_TRUE(stream.wait_for(10)) << program.err();
  // The window goes full screen when the compositor says so: looked at until
  // it shows a presented frame, for at most 5 s.
  std::optional<std::string> nearest;
  for (const auto end = Clock::now() + 5s; Clock::now() < end;) {
    stream.after(5);
    const Capture shown = x.capture(*output_);
    const size_t presented = stream.after(2);
    nearest = no_presented_frame_in(shown, stream, presented, {0, 0, 2240, 1680}, colours_of(Variant::A));
    if (!nearest) break;
  }
  EXPECT_FALSE(nearest) << "no presented frame matches; the last " << *nearest;
  kill(program.pid(), SIGINT);
  EXPECT_EQ(program.wait(20s), 1) << program.err();
  EXPECT_TRUE(std::regex_match(program.out(), REPORT)) << program.out();
}

INSTANTIATE_TEST_SUITE_P(Scale, WaylandRun, ::testing::Values(1, 2));

// Process CPU time (user + system) in seconds, from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Xvfb gives no vsync: the frames come from the 70.086 Hz timer, by default
// and with --display-rate alike, and each is presented as it comes.
TEST_F(WindowRun, SleepsAtTheVgaRateWhereVsyncDoesNotPace) {
  // Unoptimised or instrumented code spends far more on each frame: its CPU
  // use says nothing of the program's, and frames that overrun a tick wait
  // for the next one. It must still never run faster than the VGA.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
  constexpr bool optimised = true;
#else
  constexpr bool optimised = false;
#endif
  constexpr double VGA_HZ = 1e9 / VGA_RETRACE_PERIOD_NS;
  for (const char* timing : {"", "--display-rate"}) {
    SCOPED_TRACE(timing);
    FrameStream stream;
    std::vector<std::string> args{"--dump", stream.path()};
    if (*timing) args.push_back(timing);
    Child program(VELMIC_A_PATH, args, environment());
    XClient x(display_.name());
    ASSERT_TRUE(x.connected());
    ASSERT_TRUE(x.wait_for_window(program.pid())) << program.err();
    stream.after(70);  // past the start-up and the first vsync check
    const size_t frames0 = stream.count();
    const double cpu0 = cpu_seconds(program.pid());
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(5s);
    const double cpu = cpu_seconds(program.pid()) - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double rate = static_cast<double>(stream.count() - frames0) / wall;
    const double share = 100 * cpu / wall;
    std::printf("window %s: %.2f frames/s, %.1f%% of one core\n", *timing ? timing : "(default)", rate, share);
    if (optimised) {
      if (!*timing) {
        EXPECT_LE(share, 5.0);  // the default timing's promise
      }
      EXPECT_NEAR(rate, VGA_HZ, VGA_HZ * 0.02);
    }
    EXPECT_LT(rate, VGA_HZ * 1.02);
    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(20s), 1) << program.err();
    ASSERT_TRUE(std::regex_match(program.out(), REPORT)) << program.out();
    if (optimised) {
      EXPECT_NEAR(reported_rate(program.out()), 69.99, 69.99 * 0.02) << program.out();
    }
    EXPECT_LT(reported_rate(program.out()), 72.0) << program.out();
  }
}

// A display nobody serves: a window nobody could see is a failure, unless
// SDL_VIDEODRIVER asks for a driver that shows nothing on purpose.
struct NoDisplayCase {
  const char* name;
  std::vector<std::string> env;  // besides DISPLAY naming no server
  int exit_code;
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

const NoDisplayCase NO_DISPLAY_CASES[] = {
    // SDL would fall back to its off-screen driver: the run went on unseen.
    {"NoDriverNamed", {}, 2},
    {"X11Named", {"SDL_VIDEODRIVER=x11"}, 2},
    {"OffScreenNamed", {"SDL_VIDEODRIVER=offscreen"}, 1},
};

class WindowNoDisplay : public testing::TestWithParam<NoDisplayCase> {};

TEST_P(WindowNoDisplay, OneLineAndExitCode2UnlessADriverThatShowsNothingIsAsked) {
  const NoDisplayCase& c = GetParam();
  int number = 990;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) ++number;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string variable = *e;
    if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
        variable.rfind("SDL_VIDEODRIVER=", 0) != 0)
      env.push_back(variable);
  }
  env.push_back("DISPLAY=:" + std::to_string(number));
  env.insert(env.end(), c.env.begin(), c.env.end());
  const std::string dump = fresh_path("never.raw");
  Child program(VELMIC_A_PATH, {"--frames", "5", "--dump", dump}, env);
  EXPECT_EQ(program.wait(20s), c.exit_code) << program.err();
  const std::string err = program.err();
  if (c.exit_code == 1) {
    EXPECT_TRUE(std::regex_match(program.out(), REPORT)) << program.out();
    EXPECT_EQ(read_file(dump).size(), 5u * SCREEN_BYTES);
    return;
  }
  EXPECT_EQ(program.out(), "");
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("window"), std::string::npos) << err;
  EXPECT_NE(err.find("DISPLAY=:" + std::to_string(number)), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dump));
}

INSTANTIATE_TEST_SUITE_P(Drivers, WindowNoDisplay, testing::ValuesIn(NO_DISPLAY_CASES),
                         [](const testing::TestParamInfo<NoDisplayCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmic
