#include "x_client.h"

#include <cmath>
#include <sstream>
#include <thread>
#include <type_traits>

// Last: Xlib's macros (None, Status, True...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmic::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

static_assert(std::is_same_v<XWindow, Window>);

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  // Windows come and go under our feet; a request on a gone one is no error here.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

XClient::~XClient() {
  if (display_) XCloseDisplay(display_);
}

std::optional<XWindow> XClient::wait_for_window(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (auto w = window_of(pid, DefaultRootWindow(display_))) return w;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

bool XClient::viewable(XWindow w) {
  XWindowAttributes a{};
  return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
}

std::pair<int, int> XClient::size(XWindow w) {
  XWindowAttributes a{};
  XGetWindowAttributes(display_, w, &a);
  return {a.width, a.height};
}

Capture XClient::capture(XWindow w) {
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

void XClient::focus(XWindow w) {
  XSetInputFocus(display_, w, RevertToParent, CurrentTime);
  XSync(display_, False);
}

void XClient::resize(XWindow w, int width, int height) {
  XResizeWindow(display_, w, width, height);
  XSync(display_, False);
}

bool XClient::wait_for_window_manager(std::chrono::milliseconds timeout) {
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

std::string XClient::title_of(XWindow w) {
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

std::string XClient::class_of(XWindow w) {
  XClassHint hint{};
  if (!XGetClassHint(display_, w, &hint)) return "";
  std::string name = hint.res_class ? hint.res_class : "";
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return name;
}

std::optional<XWindow> XClient::wait_for_window_named(const std::string& name, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::optional<XWindow> found;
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

void XClient::send_close(XWindow w) {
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

// The request of EWMH that a pager or a title bar's button makes.
void XClient::set_maximised(XWindow w, bool on) {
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
std::optional<XWindow> XClient::window_of(pid_t pid, XWindow parent_window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, parent_window, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<XWindow> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    if (belongs_to(children[i], pid) && viewable(children[i])) found = children[i];
    else found = window_of(pid, children[i]);
  }
  if (children) XFree(children);
  return found;
}

bool XClient::belongs_to(XWindow w, pid_t pid) {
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

std::array<uint32_t, 256> colours_of(Variant variant) {
  const auto& pal = palette_of(variant);
  std::array<uint32_t, 256> rgb{};
  auto level = [&](size_t i) { return static_cast<uint32_t>(std::lround(pal[i] * 255.0 / 63.0)); };
  for (size_t i = 0; i < 256; ++i) rgb[i] = level(3 * i) << 16 | level(3 * i + 1) << 8 | level(3 * i + 2);
  return rgb;
}

Rect picture_in(int width, int height) {
  if (width * 3 > height * 4) {
    const int w = (2 * height * 4 + 3) / 6;
    return {(width - w) / 2, 0, w, height};
  }
  const int h = (2 * width * 3 + 4) / 8;
  return {0, (height - h) / 2, width, h};
}

std::optional<std::string> difference(const Capture& c, const std::vector<uint8_t>& frame, const Rect& picture,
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

std::optional<std::string> no_presented_frame_in(const Capture& shown, FrameStream& stream, size_t presented,
                                                 const Rect& picture, const std::array<uint32_t, 256>& colours) {
  std::optional<std::string> nearest = "no frame";
  for (size_t i = presented; i-- > 0 && nearest;) {
    auto d = difference(shown, stream.frame(i), picture, colours);
    if (!d || i + 1 == presented) nearest = d;
  }
  return nearest;
}

}  // namespace velmic::test
