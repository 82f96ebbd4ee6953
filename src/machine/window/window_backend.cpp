// The window's entry in the table of backends.
#include <cstdlib>

#include "machine/common/backend.h"
#include "machine/host/desktop.h"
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

constexpr OptionSpec WINDOW_OPTIONS[] = {
    {.name = "--fullscreen", .value = "", .help = "start the window full screen", .set = set_fullscreen},
    {.name = "--vga-timing",
     .value = "",
     .help = "frames at the VGA's 70 Hz on any display (the default)",
     .set = set_vga_timing,
     .excludes = "--display-rate"},
    {.name = "--display-rate",
     .value = "",
     .help = "frames at the display's own refresh rate instead",
     .set = set_display_rate,
     .excludes = "--vga-timing"},
};

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// A display is what SDL would open: the system's desktop, or a video
// driver named.
std::string why_no_window() { return set("SDL_VIDEODRIVER") ? "" : why_no_desktop(); }

std::unique_ptr<Machine> open_window(const Options& options, BreakSource& breaks, TickSource& ticks, std::string& error) {
  return SdlWindow::open(options, breaks, ticks, error);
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
