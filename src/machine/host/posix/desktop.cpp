#include "machine/host/desktop.h"

#include <cstdlib>

namespace velmic {

namespace {

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

std::string why_no_desktop() {
  if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return "";
  return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
}

}  // namespace velmic
