// The desktop a window can open on: which window systems it has and where.
#pragma once

#include <string>

namespace velmic {

// The window systems the desktop offers, by the names SDL gives its video
// drivers, the first to try first: "windows" on Windows; elsewhere "x11"
// where DISPLAY names a display and "wayland" where WAYLAND_DISPLAY does
// ("x11,wayland" for both). "" when there is none.
std::string desktop_window_systems();
// Where the desktop is, for a message ("DISPLAY=:0, WAYLAND_DISPLAY=..."),
// "" where nothing names it.
std::string desktop_named();
// Why there is no desktop, in one line.
std::string why_no_desktop();

}  // namespace velmic
