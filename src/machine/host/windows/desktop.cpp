#include "machine/host/desktop.h"

namespace velmic {

// A program runs on the desktop of the session it was started in.
std::string why_no_desktop() { return ""; }

}  // namespace velmic
