// What an X server shows, for the window's tests on a virtual one: windows
// found by their process, captured pixel by pixel, resized, maximised and
// closed as a window manager would; and the picture a presented frame must
// make in a capture. Xlib stays in x_client.cpp: its macros (None, Status,
// True...) would clash with the tests.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame_stream.h"
#include "velmic.h"

struct _XDisplay;

namespace velmic::test {

using XWindow = unsigned long;  // Xlib's Window

// What the X server shows in a window: 0xRRGGBB per pixel, row by row.
struct Capture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
};

// A connection to the virtual server for reading windows and sending them
// window-manager messages.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool connected() const { return display_ != nullptr; }

  // The viewable top-level window of process `pid`, once it is there.
  std::optional<XWindow> wait_for_window(pid_t pid, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The viewable top-level window whose title begins with `name`.
  std::optional<XWindow> wait_for_window_named(const std::string& name,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // True once a window manager runs (EWMH's check window is set).
  bool wait_for_window_manager(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool viewable(XWindow w);
  std::pair<int, int> size(XWindow w);
  Capture capture(XWindow w);
  void focus(XWindow w);
  void resize(XWindow w, int width, int height);
  void maximise(XWindow w) { set_maximised(w, true); }
  void unmaximise(XWindow w) { set_maximised(w, false); }
  // What a window manager sends when the close button is pressed.
  void send_close(XWindow w);
  std::string title_of(XWindow w);  // EWMH's _NET_WM_NAME, "" if none
  std::string class_of(XWindow w);  // WM_CLASS's class, "" if none

 private:
  void set_maximised(XWindow w, bool on);
  std::optional<XWindow> window_of(pid_t pid, XWindow parent);
  bool belongs_to(XWindow w, pid_t pid);

  _XDisplay* display_;
};

// 0xRRGGBB of every palette entry, 6-bit levels rounded to 8 bits.
std::array<uint32_t, 256> colours_of(Variant variant);

struct Rect {
  int x, y, w, h;
};

// Where the program puts the picture in a window of that size, worked out
// here on its own.
Rect picture_in(int width, int height);

// The first pixel where `c` differs from `frame` shown in `picture` (the
// rest black), each pixel showing the screen pixel under its centre; or
// nothing when they agree everywhere.
std::optional<std::string> difference(const Capture& c, const std::vector<uint8_t>& frame, const Rect& picture,
                                      const std::array<uint32_t, 256>& colours);

// The newest frames presented, from the last backwards, until one is what
// `shown` shows at `picture`: nothing when one is, else how the last differs.
std::optional<std::string> no_presented_frame_in(const Capture& shown, FrameStream& stream, size_t presented,
                                                 const Rect& picture, const std::array<uint32_t, 256>& colours);

}  // namespace velmic::test
