// Whether the system has a desktop that a window can open on.
#pragma once

#include <string>

namespace velmic {

// "" when it has (on Windows always; elsewhere when DISPLAY or
// WAYLAND_DISPLAY names one), else one line saying why not.
std::string why_no_desktop();

}  // namespace velmic
