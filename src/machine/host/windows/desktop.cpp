#include "machine/host/desktop.h"

namespace velmic {

// A program runs on the desktop of the session it was started in, which
// needs no naming.
std::string desktop_window_systems() { return "windows"; }
std::string desktop_named() { return ""; }
std::string why_no_desktop() { return "no desktop"; }

}  // namespace velmic
