// The window's entry in the table of backends.
#include <utility>

#include "machine/common/backend.h"
#include "machine/host/desktop.h"
#include "machine/keys/scripted_keys.h"
#include "machine/window/sdl_window.h"

namespace velmic {

namespace {

std::string set_fullscreen(Options& o, std::string_view, const std::string&) {
  o.window.fullscreen = true;
  return "";
}
std::string set_vga_timing(Options& o, std::string_view, const std::string&) {
  o.window.display_rate = false;
  return "";
}
std::string set_display_rate(Options& o, std::string_view, const std::string&) {
  o.window.display_rate = true;
  return "";
}

constexpr uint64_t MAX_WINDOW_SIDE = 16384;  // what X11 and the GPUs of today take

// WIDTHxHEIGHT (or WIDTHXHEIGHT), each side from 1 to MAX_WINDOW_SIDE.
std::string set_window_size(Options& o, std::string_view shown, const std::string& value) {
  const std::string_view text = value;
  const size_t x = text.find_first_of("xX");
  const std::string_view w = text.substr(0, x), h = x == std::string_view::npos ? "" : text.substr(x + 1);
  uint64_t width = 0, height = 0;
  const WholeNumber w_number = parse_whole_number(w, width), h_number = parse_whole_number(h, height);
  if (w_number == WholeNumber::NotANumber || h_number == WholeNumber::NotANumber)
    return std::string(shown) + ": '" + value + "' is not WIDTHxHEIGHT (e.g. 1280x960)";
  // Digits beyond 64 bits are too large, not no number.
  const bool fits = w_number == WholeNumber::Number && h_number == WholeNumber::Number;
  if (fits && (width == 0 || height == 0))
    return std::string(shown) + ": " + value + " has a side of 0 (each side is from 1 to " +
           std::to_string(MAX_WINDOW_SIDE) + ")";
  if (!fits || width > MAX_WINDOW_SIDE || height > MAX_WINDOW_SIDE)
    return std::string(shown) + ": " + value + " is too large (at most " + std::to_string(MAX_WINDOW_SIDE) +
           " a side)";
  o.window.size = {static_cast<int>(width), static_cast<int>(height)};
  return "";
}

// A whole number from -MAX_WINDOW_SIDE to MAX_WINDOW_SIDE (a place on
// desktops of several screens may be left of or above the first).
bool parse_coordinate(std::string_view text, int& to) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  uint64_t n = 0;
  if (parse_whole_number(text, n, MAX_WINDOW_SIDE) != WholeNumber::Number) return false;
  to = negative ? -static_cast<int>(n) : static_cast<int>(n);
  return true;
}

// X,Y: the window's top left corner on the desktop.
std::string set_window_position(Options& o, std::string_view shown, const std::string& value) {
  const std::string_view text = value;
  const size_t comma = text.find(',');
  int x = 0, y = 0;
  if (comma == std::string_view::npos || !parse_coordinate(text.substr(0, comma), x) ||
      !parse_coordinate(text.substr(comma + 1), y))
    return std::string(shown) + ": '" + value + "' is not X,Y (e.g. 100,50; each from -" +
           std::to_string(MAX_WINDOW_SIDE) + " to " + std::to_string(MAX_WINDOW_SIDE) + ")";
  o.window.position = std::pair{x, y};
  return "";
}

std::string set_remember_window(Options& o, std::string_view, const std::string&) {
  o.window.remember = true;
  return "";
}

std::string set_scale(Options& o, std::string_view shown, const std::string& value) {
  for (const auto& [name, scale] : SCALE_NAMES)
    if (value == name) {
      o.window.scale = scale;
      return "";
    }
  return std::string(shown) + ": '" + value + "' is not a scale (sharp, nearest, integer or crt)";
}

constexpr OptionSpec WINDOW_OPTIONS[] = {
    {.name = "--scale",
     .value = "HOW",
     .help = "how the picture is scaled: sharp (the default), nearest, integer, crt",
     .set = set_scale,
     .in_settings = true},
    {.name = "--fullscreen",
     .value = "",
     .help = "start the window full screen",
     .set = set_fullscreen,
     .in_settings = true},
    {.name = "--window-size",
     .value = "WxH",
     .help = "the window's size out of full screen (960x720)",
     .set = set_window_size,
     .in_settings = true},
    {.name = "--window-place",
     .value = "X,Y",
     .help = "the window's place out of full screen (centred)",
     .set = set_window_position,
     .in_settings = true},
    {.name = "--remember-window",
     .value = "",
     .help = "start as the last run that remembered left it",
     .set = set_remember_window,
     .in_settings = true},
    {.name = "--vga-timing",
     .value = "",
     .help = "frames at the VGA's 70 Hz on any display (the default)",
     .set = set_vga_timing,
     .excludes = "--display-rate",
     .in_settings = true},
    {.name = "--display-rate",
     .value = "",
     .help = "frames at the display's own refresh rate instead",
     .set = set_display_rate,
     .excludes = "--vga-timing",
     .in_settings = true},
};

// A display is what SDL is to open: the desktop's window systems (X11,
// Wayland; Windows' own), or a video driver named.
std::string why_no_window() {
  if (!video_drivers().empty()) return "";
  return why_no_desktop();
}

std::unique_ptr<Display> open_window(const Options& options, std::string& error) {
  return SdlWindow::open(options, error);
}

}  // namespace

const Backend& window_backend() {
  static const Backend backend{
      .name = "window",
      .flag = "",  // the default where there is a display
      .help = "",
      .options = WINDOW_OPTIONS,
      .why_not_here = why_no_window,
      .open = open_window,
  };
  return backend;
}

}  // namespace velmic
